// The PE resource walk and the icon replacement on arbitrary executable
// images: only the icon errors or the stream errors come out, the image
// keeps its size, and package stripping never grows an image.
#include "package/ExeOutput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    if (StripPackageBytes(image).size() > size) std::abort();
    // An icon file with images of several common sizes (all bytes 0xAB).
    static const std::vector<uint8_t> icon = [] {
        const uint32_t sizes[] = {40, 744, 1128, 2216, 4264};
        std::vector<uint8_t> f = {0, 0, 1, 0, 5, 0};
        uint32_t offset = 6 + 16 * 5;
        for (uint32_t s : sizes) {
            std::vector<uint8_t> e(16, 0);
            for (int i = 0; i < 4; ++i) {
                e[8 + i] = uint8_t(s >> (8 * i));
                e[12 + i] = uint8_t(offset >> (8 * i));
            }
            f.insert(f.end(), e.begin(), e.end());
            offset += s;
        }
        for (uint32_t s : sizes)
            f.insert(f.end(), s, 0xAB);
        return f;
    }();
    try {
        ReplaceIconBytes(image, icon, 1, "fuzz.exe");
    } catch (const EIconReplaceError&) {
    } catch (const EStreamError&) {
    }
    if (image.size() != size) std::abort();
    return 0;
}
