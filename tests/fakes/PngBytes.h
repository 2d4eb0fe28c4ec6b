// A bitmap as PNG file bytes (libpng's simplified writer), for tests of the
// readers of users' pictures.
#pragma once

#include <png.h>

#include <cstring>
#include <vector>

#include "platform/Bitmap32.h"

inline std::vector<uint8_t> PngBytesOf(const TBitmap32& b) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(b.Width());
    image.height = png_uint_32(b.Height());
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, b.Bits(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, b.Bits(), 0, nullptr);
    out.resize(size);
    return out;
}
