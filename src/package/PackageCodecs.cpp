/*
 * Thin adapters that hand whole files held in memory to the JPEG and BMP codecs, with the same
 * pixel limit for both decoders.
 */
#include "package/PackageCodecs.h"

#include "platform/BmpCodec.h"
#include "platform/ImageCodec.h"
#include "platform/JpegCodec.h"

void DecodeJpegFile(const TMemoryStream& file, TBitmap32& dest) {
    dest = DecodeJpeg(file.Memory(), static_cast<size_t>(file.Size()), kMaxPicturePixels);
}

void DecodeBmpFile(const TMemoryStream& file, TBitmap32& dest) {
    dest = DecodeBmp(file.Memory(), static_cast<size_t>(file.Size()), kMaxPicturePixels);
}

std::vector<uint8_t> EncodeJpegFile(const TBitmap32& bitmap) {
    return EncodeJpeg(bitmap);
}

std::vector<uint8_t> EncodeBmpFile(const TBitmap32& bitmap) {
    if (bitmap.Empty()) return {};
    return EncodeBmp(bitmap, TBmpBitDepth::bd32);
}

// Goes by the bytes alone, so a file's name or extension plays no part in the answer.
bool IsJpegFile(const TMemoryStream& file) {
    return SniffImageFormat(file.Memory(), static_cast<size_t>(file.Size())) == TImageFormat::ifJpeg;
}
