/*
 * Holds one picture as JPEG bytes in a memory stream, encoding bitmaps on the way in and decoding
 * only when a bitmap is asked for. The assigning methods rewind the stream after filling it.
 * Saving and loading wrap the same bytes in a sized chunk without recoding them.
 */
#include "package/usplashscreen.h"

#include "package/PackageCodecs.h"
#include "package/PackageIO.h"

using namespace PackageIO;

void TSplash::Assign(const TBitmap32& bitmap) {
    std::vector<uint8_t> jpeg = EncodeJpegFile(bitmap);
    FData.Clear();
    if (!jpeg.empty()) FData.WriteBuffer(jpeg.data(), static_cast<int64_t>(jpeg.size()));
    FData.SetPosition(0);
}

void TSplash::AssignJpeg(const std::vector<uint8_t>& jpegFile) {
    FData.Clear();
    if (!jpegFile.empty()) FData.WriteBuffer(jpegFile.data(), static_cast<int64_t>(jpegFile.size()));
    FData.SetPosition(0);
}

void TSplash::Assign(const TSplash& source) {
    // Clearing first would otherwise destroy the bytes about to be copied.
    if (&source == this) return;
    FData.Clear();
    WRaw(FData, source.FData);
    FData.SetPosition(0);
}

void TSplash::AssignTo(TBitmap32& dest) const {
    if (Empty()) return;
    DecodeJpegFile(FData, dest);
}

void TSplash::SaveToStream(TStream& stream) const {
    WU32(stream, ChunkPicture);
    W32(stream, static_cast<int32_t>(FData.Size()));
    WRaw(stream, FData);
    WU32(stream, ChunkEnd);
    W32(stream, 0);
}

void TSplash::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    for (;;) {
        uint32_t tag = U32(stream);
        int32_t size = I32(stream);
        if (tag == ChunkEnd) break;
        if (tag == ChunkPicture) {
            if (size < 0) throw EReadError();
            Bytes(stream, size, FData);
        } else {
            // Chunks with other tags are stepped over by their size, which keeps the next read on
            // a tag.
            Skip(stream, size);
        }
    }
}
