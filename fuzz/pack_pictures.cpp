// velmora-pack's picture reader (PNG and WebP through their libraries, the
// others through ours) on arbitrary bytes: a picture or a message.
#include "Pictures.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        const TBitmap32 picture = DecodePicture(bytes, "fuzz", int64_t(1) << 22);
        if (picture.Empty()) return 0;
        if (DecodePicture(EncodePng(picture), "again") == picture) return 0;
        std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
