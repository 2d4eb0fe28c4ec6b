// JPEG reader on arbitrary bytes; small decoded pictures are encoded again.
#include "platform/JpegCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap32 bmp;
    try {
        bmp = DecodeJpeg(data, size, int64_t(1) << 22);
    } catch (const EImageError&) {
        return 0;
    }
    if (bmp.Empty()) std::abort(); // libjpeg never yields a 0 x 0 picture
    if (int64_t(bmp.Width()) * bmp.Height() <= 64 * 64) {
        const TBitmap32 back = DecodeJpeg(EncodeJpeg(bmp));
        if (back.Width() != bmp.Width() || back.Height() != bmp.Height()) std::abort();
    }
    return 0;
}
