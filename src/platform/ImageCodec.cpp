/*
 * Chooses a decoder from a picture's leading bytes and supplies the size check that decoders
 * share. DecodeImage goes by the sniffed signature alone, so a match commits to that decoder and
 * its errors reach the caller. SetDecodedSize puts the check ahead of the allocation, which keeps
 * a forged header from costing memory.
 */
#include "platform/ImageCodec.h"

#include "platform/BmpCodec.h"
#include "platform/GifCodec.h"
#include "platform/JpegCodec.h"

#include <cstring>

TImageFormat SniffImageFormat(const uint8_t* data, size_t size) {
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return TImageFormat::ifBmp;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return TImageFormat::ifJpeg;
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return TImageFormat::ifGif;
    return TImageFormat::ifUnknown;
}

TBitmap32 DecodeImage(const uint8_t* data, size_t size, int64_t maxPixels) {
    switch (SniffImageFormat(data, size)) {
    case TImageFormat::ifBmp:
        return DecodeBmp(data, size, maxPixels);
    case TImageFormat::ifJpeg:
        return DecodeJpeg(data, size, maxPixels);
    case TImageFormat::ifGif: {
        TGifImage gif = DecodeGif(data, size, maxPixels);
        // front() needs at least one frame. The move hands over the pixels instead of copying them
        // out of the local gif.
        return std::move(gif.Frames.front().Bitmap);
    }
    case TImageFormat::ifUnknown:
        break;
    }
    throw EImageError("Image: unknown picture format");
}

std::vector<uint8_t> ReadRestOfStream(TStream& stream) {
    const int64_t left = stream.Remaining();
    std::vector<uint8_t> bytes;
    // A position past the end gives a negative count, which the cast to size_t would turn into a
    // huge one.
    if (left <= 0) return bytes;
    bytes.resize(static_cast<size_t>(left));
    stream.ReadBuffer(bytes.data(), left);
    return bytes;
}

void CheckPictureSize(int64_t width, int64_t height, int64_t maxPixels, const char* format) {
    // Sides are tested first, so the casts to int and the product only see values within kMaxSide.
    // A product equal to maxPixels passes: with 1 << 26, 8192 x 8192 does and 8193 x 8192 does
    // not.
    if (width < 0 || height < 0 || width > TBitmap32::kMaxSide || height > TBitmap32::kMaxSide ||
        TBitmap32::SizeWouldOverflow(int(width), int(height)) || width * height > maxPixels)
        throw EImageError(std::string(format) + ": picture size " + std::to_string(width) + " x " +
                          std::to_string(height) + " is too large");
}

void SetDecodedSize(TBitmap32& bitmap, int64_t width, int64_t height, int64_t maxPixels, const char* format) {
    CheckPictureSize(width, height, maxPixels, format);
    bitmap.SetSize(int(width), int(height));
}
