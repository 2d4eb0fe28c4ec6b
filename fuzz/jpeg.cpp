// JPEG reader on arbitrary bytes, also turned while decoding; small decoded
// pictures are encoded again.
#include "platform/JpegCodec.h"

#include "platform/ExifOrientation.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TBitmap32 bmp;
    try {
        bmp = DecodeJpeg(data, size, int64_t(1) << 22);
    } catch (const EImageError&) {
        return 0;
    }
    if (bmp.Empty()) std::abort(); // libjpeg never yields a 0 x 0 picture
    // turned while decoded (the turn picked by the bytes): the same picture,
    // its sides swapped or not
    const int orientation = 1 + int(size % 8);
    const TBitmap32 turned = DecodeJpegTurned(data, size, orientation, int64_t(1) << 22);
    const bool swap = ExifTurn(orientation).Swap;
    if ((swap ? turned.Height() : turned.Width()) != bmp.Width() ||
        (swap ? turned.Width() : turned.Height()) != bmp.Height())
        std::abort();
    if (int64_t(bmp.Width()) * bmp.Height() <= 64 * 64) {
        const TBitmap32 back = DecodeJpeg(EncodeJpeg(bmp));
        if (back.Width() != bmp.Width() || back.Height() != bmp.Height()) std::abort();
    }
    return 0;
}
