// The PNG and WebP readers on arbitrary bytes: failures are EImageError only
// and a decoded picture is of the size it says.
#include "platform/PngWebpCodec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int64_t kMaxPixels = 1 << 22; // keeps each run quick; the bound itself is what is tested
    try {
        const TBitmap32 b =
            IsWebpData(data, size) ? DecodeWebp(data, size, kMaxPixels) : DecodePng(data, size, kMaxPixels);
        if (int64_t(b.Width()) * b.Height() > kMaxPixels) std::abort();
    } catch (const EImageError&) {
    }
    return 0;
}
