/*
 * Turns picture data into an upright bitmap. LoadPhotoPicture bounds and reads a file, then hands
 * the bytes to DecodePhotoPicture, which picks the decoder by content and not by the file's
 * extension. Read and codec errors are turned into EPhotoPictureError, and the loader puts the
 * file name in front.
 */
#include "game/PhotoPicture.h"

#include <filesystem>
#include <system_error>

#include "platform/ExifOrientation.h"
#include "platform/JpegCodec.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"

TBitmap32 DecodePhotoPicture(const uint8_t* data, size_t size, int64_t maxPixels) {
    // PNG and WebP have decoders of their own, so an unknown format from SniffImageFormat is final
    // only when neither matches.
    const bool png = IsPngData(data, size), webp = IsWebpData(data, size);
    if (!png && !webp && SniffImageFormat(data, size) == TImageFormat::ifUnknown)
        throw EPhotoPictureError("not a picture Velmora Jigsaw can read (JPEG, PNG, WebP, BMP or GIF)");
    try {
        if (png) return DecodePng(data, size, maxPixels);
        if (webp) return DecodeWebp(data, size, maxPixels);
        // turned upright as it is decoded: a second 24 MP copy is 96 MB
        if (SniffImageFormat(data, size) == TImageFormat::ifJpeg)
            return DecodeJpegTurned(data, size, JpegExifOrientation(data, size), maxPixels);
        return DecodeImage(data, size, maxPixels);
    } catch (const EImageError& e) {
        throw EPhotoPictureError(e.what());
    } catch (const EBitmapError& e) {
        throw EPhotoPictureError(e.what());
    }
}

TBitmap32 LoadPhotoPicture(const std::string& fileName, int64_t maxPixels) {
    // far above any camera's file; read whole, so bounded first
    std::error_code ec;
    // A size that cannot be read is no error yet: ReadFileBytes meets the same file next and its
    // failure is reported there.
    const auto fileSize = std::filesystem::file_size(fileName, ec);
    if (!ec && fileSize > kMaxPhotoPictureBytes)
        throw EPhotoPictureError(fileName + ": too large for a picture");
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (const EStreamError&) {
        throw EPhotoPictureError(fileName + ": the picture cannot be read");
    }
    try {
        return DecodePhotoPicture(bytes.data(), bytes.size(), maxPixels);
    } catch (const EPhotoPictureError& e) {
        throw EPhotoPictureError(fileName + ": " + e.what());
    }
}
