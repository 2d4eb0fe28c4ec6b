/*
 * Keeps a list of images in memory, reads and writes it as a block of tagged records, and puts it
 * in place of a project's puzzle pictures. LoadFromStream and SaveToStream share one record
 * layout: tag, data size, image ID, type, format, then the image bytes. AssignTo changes the
 * project and not the collection, and does nothing when the collection is empty.
 */
#include "package/uExtImgs.h"

#include "framework/uQXFunc.h"
#include "package/PackageCodecs.h"
#include "package/PackageIO.h"
#include "package/uExecData.h"

using namespace PackageIO;

TExtJigsawImage& TExtJigsawImages::Add() {
    FItems.push_back(std::make_unique<TExtJigsawImage>());
    return *FItems.back();
}

void TExtJigsawImages::Assign(const TExtJigsawImages& source) {
    if (&source == this) return;
    Clear();
    for (const auto& item : source.FItems) {
        TExtJigsawImage& copy = Add();
        copy.ImageID = item->ImageID;
        copy.ImgFormat = item->ImgFormat;
        copy.ImgType = item->ImgType;
        WRaw(copy.Stream(), item->Stream());
        // Writing moved the copy's position, so it goes back to the start for the next reader.
        copy.Stream().SetPosition(0);
    }
}

void TExtJigsawImages::LoadFromStream(TStream& stream) {
    Clear();
    stream.SetPosition(0);
    if (stream.Size() < 2 || U16(stream) != Marker) return;
    while (stream.Position() < stream.Size()) {
        uint16_t tag = U16(stream);
        int32_t size = I32(stream);
        if (tag == TagEnd) break;
        if (tag != TagImage) {
            // A record of another kind is passed over by its size, so the images after it are
            // still found.
            Skip(stream, size);
            continue;
        }
        TExtJigsawImage& item = Add();
        item.ImageID = U32(stream);
        item.ImgType = U8(stream);
        item.ImgFormat = U8(stream);
        if (size < 0) throw EReadError();
        Bytes(stream, size, item.Stream());
    }
}

void TExtJigsawImages::SaveToStream(TStream& stream) const {
    W16(stream, Marker);
    for (const auto& item : FItems) {
        W16(stream, TagImage);
        // The size counts the image bytes alone: a 1000-byte image stores 1000, though 1006 bytes
        // follow with the ID, type and format.
        W32(stream, static_cast<int32_t>(item->Stream().Size()));
        WU32(stream, item->ImageID);
        W8(stream, item->ImgType);
        W8(stream, item->ImgFormat);
        WRaw(stream, item->Stream());
    }
    W16(stream, TagEnd);
    W32(stream, 0);
}

void TExtJigsawImages::AssignTo(TJigsawProject2& project) const {
    if (FItems.empty()) return;
    // The wallpaper is remembered by its record because erasing shifts the indexes: with two
    // puzzle pictures before it, index 2 becomes 0.
    TPictureRecord* wallpaper = nullptr;
    if (project.WallpaperIndex >= 0 && project.WallpaperIndex < static_cast<int32_t>(project.Pictures.size()))
        wallpaper = project.Pictures[static_cast<size_t>(project.WallpaperIndex)].get();
    // Runs backwards so that an erase moves only entries already checked.
    for (size_t i = project.Pictures.size(); i-- > 0;)
        if (IsPuzzlePictureID(project.Pictures[i]->ID)) {
            project.Pictures.erase(project.Pictures.begin() + static_cast<std::ptrdiff_t>(i));
            --project.PuzzleCount;
        }
    for (size_t i = 0; i < project.Pictures.size(); ++i)
        if (project.Pictures[i].get() == wallpaper) project.WallpaperIndex = static_cast<int32_t>(i);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TExtJigsawImage& image = *FItems[i];
        TPictureRecord& record =
            project.AddPicture(image.ImgType == itWallpaper ? pkWallpaper : pkPuzzle, image.ImageID);
        // The number is the place in this collection, counted from 0, and not the image ID.
        record.Name = "Image#" + StandardFunc().IntToStr(static_cast<int64_t>(i));
        if (TPieceRange* range = project.FindPieceRange(image.ImageID)) {
            range->Min = 0;
            range->Max = 24;
        }
        // A BMP is stored in the project as JPEG; an image with another format value goes in byte
        // for byte.
        if (image.ImgFormat == ifBMP) {
            TBitmap32 bitmap;
            DecodeBmpFile(image.Stream(), bitmap);
            std::vector<uint8_t> jpeg = EncodeJpegFile(bitmap);
            record.Data.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
        } else {
            WRaw(record.Data, image.Stream());
        }
        record.Data.SetPosition(0);
    }
}
