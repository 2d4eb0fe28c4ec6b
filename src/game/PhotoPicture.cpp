#include "game/PhotoPicture.h"

#include <filesystem>
#include <system_error>

#include "platform/ExifOrientation.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"

TBitmap32 DecodePhotoPicture(const uint8_t* data, size_t size, int64_t maxPixels) {
    const bool png = IsPngData(data, size), webp = IsWebpData(data, size);
    if (!png && !webp && SniffImageFormat(data, size) == TImageFormat::ifUnknown)
        throw EPhotoPictureError("not a picture Velmora Jigsaw can read (JPEG, PNG, WebP, BMP or GIF)");
    TBitmap32 decoded;
    try {
        decoded = png    ? DecodePng(data, size, maxPixels)
                  : webp ? DecodeWebp(data, size, maxPixels)
                         : DecodeImage(data, size, maxPixels);
    } catch (const EImageError& e) {
        throw EPhotoPictureError(e.what());
    } catch (const EBitmapError& e) {
        throw EPhotoPictureError(e.what());
    }
    const int orientation = JpegExifOrientation(data, size);
    if (orientation == 1) return decoded;
    TBitmap32 upright;
    ApplyExifOrientation(decoded, orientation, upright);
    return upright;
}

TBitmap32 LoadPhotoPicture(const std::string& fileName, int64_t maxPixels) {
    // far above any camera's file; read whole, so bounded first
    std::error_code ec;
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
