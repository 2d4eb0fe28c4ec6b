// GIF reader on arbitrary bytes; every frame must match what it reports.
#include "platform/GifCodec.h"

#include <cstdlib>

// Decodes the bytes and aborts if the result contradicts itself; an EImageError is an accepted
// answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TGifImage gif;
    try {
        gif = DecodeGif(data, size, int64_t(1) << 22);
    } catch (const EImageError&) {
        return 0;
    }
    if (gif.Frames.empty()) std::abort();
    for (const TGifFrame& f : gif.Frames) {
        const bool empty = f.Width == 0 || f.Height == 0;
        // A frame with either side 0 must have an empty bitmap, and no other frame may.
        if (empty != f.Bitmap.Empty()) std::abort();
        if (!empty && (f.Bitmap.Width() != f.Width || f.Bitmap.Height() != f.Height)) std::abort();
        if (f.Transparent != (f.TransparentIndex >= 0)) std::abort();
    }
    return 0;
}
