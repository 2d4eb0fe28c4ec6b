// Runs the executable-container framing (extra-images block, then package
// trailer) over arbitrary file contents held in memory.
#include "package/PackageSource.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream file(std::vector<uint8_t>(data, data + size));
    TMemoryStream package, extra;
    try {
        const int32_t n = ReadExtraImagesBlock(file, extra);
        if (n < 0 || (n > 0 && static_cast<size_t>(n) + 8 > size) || extra.Size() != n) std::abort();
        if (n > 0 && std::memcmp(extra.Memory(), data + size - 8 - n, static_cast<size_t>(n)) != 0)
            std::abort();
        if (ReadPackageTrailer(file, package, n)) {
            if (package.Size() > static_cast<int64_t>(size)) std::abort();
        } else if (package.Size() != 0) {
            std::abort();
        }
    } catch (const EReadError&) {
        // a trailer or block that points outside the file
    }
    return 0;
}
