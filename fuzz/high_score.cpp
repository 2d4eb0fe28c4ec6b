// The high-score reader on arbitrary bytes never fails; what it keeps is
// written and read back unchanged.
#include "package/HighScore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    THighScore table;
    table.LoadFromStream(in);
    TMemoryStream first;
    table.SaveToStream(first);
    first.SetPosition(0);
    THighScore again;
    again.LoadFromStream(first);
    TMemoryStream second;
    again.SaveToStream(second);
    if (first.Bytes() != second.Bytes()) std::abort();
    return 0;
}
