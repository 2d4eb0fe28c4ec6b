// PNG and WebP pictures to TBitmap32, through libpng's simplified reader and
// libwebp: the formats users' own pictures come in besides JPEG, BMP and GIF
// (screenshots, pictures saved from the web). Straight alpha is kept.
#pragma once

#include "platform/ImageCodec.h"

// "\x89PNG\r\n\x1a\n" and "RIFF....WEBP".
bool IsPngData(const uint8_t* data, size_t size);
bool IsWebpData(const uint8_t* data, size_t size);

// EImageError ("PNG: ...", "WebP: ...") for a damaged file or one above
// maxPixels; the size is checked before anything is allocated for it.
TBitmap32 DecodePng(const uint8_t* data, size_t size, int64_t maxPixels = TBitmap32::kMaxPixels);
TBitmap32 DecodeWebp(const uint8_t* data, size_t size, int64_t maxPixels = TBitmap32::kMaxPixels);

// The bitmap as PNG file bytes (libpng's simplified writer, straight alpha);
// EImageError when libpng refuses it.
std::vector<uint8_t> EncodePng(const TBitmap32& bitmap);
