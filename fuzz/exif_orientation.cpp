// The Exif orientation reader on arbitrary bytes: it always answers 1..8 and
// never reads outside the input.
#include "platform/ExifOrientation.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int orientation = JpegExifOrientation(data, size);
    if (orientation < 1 || orientation > 8) std::abort();
    return 0;
}
