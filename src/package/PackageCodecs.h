// The picture codecs as the package code uses them: whole files in memory
// streams or byte vectors, decoded into and encoded from TBitmap32.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/Streams.h"

// Decode errors propagate from the codecs; pictures larger than
// kMaxPicturePixels are refused before anything is allocated.
void DecodeJpegFile(const TMemoryStream& file, TBitmap32& dest);
void DecodeBmpFile(const TMemoryStream& file, TBitmap32& dest);
// JPEG with the encoder's default settings.
std::vector<uint8_t> EncodeJpegFile(const TBitmap32& bitmap);
// A 32-bit Windows bitmap file (as thumbnails are stored); an empty bitmap
// gives no bytes.
std::vector<uint8_t> EncodeBmpFile(const TBitmap32& bitmap);
// True when the bytes start like a JPEG file.
bool IsJpegFile(const TMemoryStream& file);
