// JPEG pictures to and from TBitmap32, through the libjpeg API.
//
// Decoding accepts grayscale, YCbCr/RGB and CMYK/YCCK files (Adobe-inverted
// CMYK as the Adobe marker says); decoded pixels are opaque. A truncated or
// corrupt entropy-coded segment is an error, not a grey-filled picture.
// Encoding uses libjpeg's default settings at the given quality; alpha is
// dropped.
#pragma once

#include "platform/ImageCodec.h"

TBitmap32 DecodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels = TBitmap32::kMaxPixels,
                     size_t* consumed = nullptr);
// The same shown as Exif orientation says (as ApplyExifOrientation turns
// it; values outside 2..8 leave it as stored), turned while it is decoded so
// that a camera picture is never held twice.
TBitmap32 DecodeJpegTurned(const uint8_t* data, size_t size, int orientation,
                           int64_t maxPixels = TBitmap32::kMaxPixels, size_t* consumed = nullptr);
inline TBitmap32 DecodeJpeg(const std::vector<uint8_t>& bytes) {
    return DecodeJpeg(bytes.data(), bytes.size());
}

// Reads a JPEG stream that starts at the stream's position; the position ends
// just after its end-of-image marker.
TBitmap32 LoadJpegFromStream(TStream& stream, int64_t maxPixels = TBitmap32::kMaxPixels);

constexpr int kDefaultJpegQuality = 75;
// Quality 1..100 (values outside are clamped).
std::vector<uint8_t> EncodeJpeg(const TBitmap32& bitmap, int quality = kDefaultJpegQuality);
void SaveJpegToStream(const TBitmap32& bitmap, TStream& stream, int quality = kDefaultJpegQuality);
