// Small picture files whose headers claim far more pixels than they hold.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "platform/JpegCodec.h"

// A real 8 x 8 JPEG (a few hundred bytes) whose frame header says width x
// height; decoding it to the end would need the whole claimed picture.
inline std::vector<uint8_t> ForgedJpeg(uint16_t width, uint16_t height) {
    TBitmap32 tiny(8, 8);
    tiny.Clear(0xFF336699u);
    std::vector<uint8_t> jpeg = EncodeJpeg(tiny);
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    throw std::logic_error("no baseline frame header in the encoded JPEG");
}
