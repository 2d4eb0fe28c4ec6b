// BMP reader on arbitrary bytes; a decoded picture must survive a round trip.
#include "platform/BmpCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap32 bmp;
    try {
        bmp = DecodeBmp(data, size, int64_t(1) << 22);
    } catch (const EImageError&) {
        return 0;
    }
    TBitmap32 opaque = bmp;
    for (int y = 0; y < opaque.Height(); ++y)
        for (int x = 0; x < opaque.Width(); ++x)
            opaque.SetPixel(x, y, opaque.Pixel(x, y) | 0xFF000000u);
    if (!(DecodeBmp(EncodeBmp(bmp, TBmpBitDepth::bd24)) == opaque)) std::abort();
    return 0;
}
