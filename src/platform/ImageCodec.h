// Shared pieces of the picture codecs: the error every decoder raises, format
// sniffing and a decoder for "whatever picture this is".
#pragma once

#include "platform/Bitmap32.h"
#include "platform/Streams.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A picture file that cannot be decoded (or a bitmap that cannot be encoded).
// The message starts with the format: "BMP: file is truncated".
class EImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bound on pictures read from packages and users' files: 8192 x 8192 is
// far beyond any puzzle, wallpaper or photo the game shows, and it caps what
// a short file with a forged header can make a decoder allocate.
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;

enum class TImageFormat { ifUnknown, ifBmp, ifJpeg, ifGif };

// By the leading bytes: "BM", FF D8, "GIF8".
TImageFormat SniffImageFormat(const uint8_t* data, size_t size);

// Decodes a BMP, JPEG or GIF (its first frame, at the frame's own size).
// maxPixels bounds what one file may ask to allocate (all frames together for
// a GIF); EImageError for anything else or a damaged file.
TBitmap32 DecodeImage(const uint8_t* data, size_t size, int64_t maxPixels = TBitmap32::kMaxPixels);
inline TBitmap32 DecodeImage(const std::vector<uint8_t>& bytes) {
    return DecodeImage(bytes.data(), bytes.size());
}

// The bytes from the stream's position to its end (nothing when the position
// is at or past the end).
std::vector<uint8_t> ReadRestOfStream(TStream& stream);

// EImageError naming the format unless a width x height picture fits both
// TBitmap32's limits and maxPixels.
void CheckPictureSize(int64_t width, int64_t height, int64_t maxPixels, const char* format);
// CheckPictureSize, then sizes the bitmap: no decoder allocates from a size
// nobody checked.
void SetDecodedSize(TBitmap32& bitmap, int64_t width, int64_t height, int64_t maxPixels, const char* format);
