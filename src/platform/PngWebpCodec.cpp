/*
 * Recognises PNG and WebP data by signature and converts it to and from TBitmap32 in memory. Both
 * decoders read the dimensions from the header, let SetDecodedSize check and allocate, and only
 * then decode straight into the bitmap's pixels, so no second pixel buffer is needed. Failures
 * surface as EImageError.
 */
#include "platform/PngWebpCodec.h"

#include <png.h>
#include <webp/decode.h>

#include <cstring>
#include <memory>

bool IsPngData(const uint8_t* data, size_t size) {
    return size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool IsWebpData(const uint8_t* data, size_t size) {
    // Bytes 4 to 7 hold the RIFF length, which varies by file and is not compared.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

TBitmap32 DecodePng(const uint8_t* data, size_t size, int64_t maxPixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // any colour type and depth, gamma and transparency applied
    if (!png_image_begin_read_from_memory(&image, data, size))
        throw EImageError(std::string("PNG: ") + image.message);
    // From here SetDecodedSize can throw while libpng still holds its read state; the guard frees
    // it on each way out.
    const std::unique_ptr<png_image, void (*)(png_image*)> release(&image, png_image_free);
    image.format = PNG_FORMAT_BGRA; // TColor32's byte order in memory
    TBitmap32 out;
    SetDecodedSize(out, image.width, image.height, maxPixels, "PNG");
    // Stride 0 means tightly packed rows, top row first. No background is passed because the
    // output format keeps alpha.
    if (!png_image_finish_read(&image, nullptr, out.Bits(), 0, nullptr))
        throw EImageError(std::string("PNG: ") + image.message);
    return out;
}

TBitmap32 DecodeWebp(const uint8_t* data, size_t size, int64_t maxPixels) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h)) throw EImageError("WebP: damaged or unsupported file");
    TBitmap32 out;
    SetDecodedSize(out, w, h, maxPixels, "WebP");
    // Computed in size_t so that the buffer size does not overflow int: 100 x 50 gives stride 400
    // and 20000 bytes.
    const size_t stride = size_t(w) * 4;
    if (!WebPDecodeBGRAInto(data, size, reinterpret_cast<uint8_t*>(out.Bits()), stride * size_t(h),
                            int(stride)))
        throw EImageError("WebP: damaged or unsupported file");
    return out;
}

std::vector<uint8_t> EncodePng(const TBitmap32& bitmap) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.Width());
    image.height = png_uint_32(bitmap.Height());
    image.format = PNG_FORMAT_BGRA; // TColor32 in memory
    png_alloc_size_t size = 0;
    // A first pass without a buffer only measures the PNG; the second writes it and sets size to
    // the bytes used, to which out is then cut.
    if (!png_image_write_get_memory_size(image, size, 0, bitmap.Bits(), 0, nullptr))
        throw EImageError(std::string("PNG: ") + image.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bitmap.Bits(), 0, nullptr))
        throw EImageError(std::string("PNG: ") + image.message);
    out.resize(size);
    return out;
}
