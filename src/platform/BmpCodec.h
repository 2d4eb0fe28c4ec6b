// Windows bitmap files (.bmp) to and from TBitmap32.
//
// Reads BITMAPCOREHEADER (OS/2 1.x), BITMAPINFOHEADER and its V2-V5
// extensions; bottom-up and top-down rows; 1, 4 and 8 bit palettised
// (also RLE4/RLE8), 16 bit (555, or bit fields such as 565), 24 and 32 bit.
// A 32-bit file keeps its alpha channel, except that a plain BI_RGB file whose
// alpha bytes are all 0 is taken as opaque (most writers leave that byte 0);
// every other depth is opaque. Pixels an RLE file skips take palette entry 0.
//
// Writes 24-bit or 32-bit (alpha kept) bottom-up files with a
// BITMAPINFOHEADER.
#pragma once

#include "platform/ImageCodec.h"

enum class TBmpBitDepth { bd24, bd32 };

// Decodes a whole BMP file held in memory. consumed, when given, receives the
// number of bytes the file occupies (up to the end of its pixel data).
TBitmap32 DecodeBmp(const uint8_t* data, size_t size, int64_t maxPixels = TBitmap32::kMaxPixels,
                    size_t* consumed = nullptr);
inline TBitmap32 DecodeBmp(const std::vector<uint8_t>& bytes) {
    return DecodeBmp(bytes.data(), bytes.size());
}

// Reads a BMP file that starts at the stream's position; the position ends
// after the file's pixel data.
TBitmap32 LoadBmpFromStream(TStream& stream, int64_t maxPixels = TBitmap32::kMaxPixels);

std::vector<uint8_t> EncodeBmp(const TBitmap32& bitmap, TBmpBitDepth depth);
// Writes at the stream's position.
void SaveBmpToStream(const TBitmap32& bitmap, TStream& stream, TBmpBitDepth depth);
