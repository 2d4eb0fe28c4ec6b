// The saved-game reader on arbitrary bytes: failures are EJigsawFileError
// only, and a game that loads is written back and read to the same records.
#include "package/uLoadSave.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in(std::vector<uint8_t>(data, data + size));
    TJigsawFile file;
    try {
        file.LoadFromStream(in);
    } catch (const EJigsawFileError&) {
        return 0;
    }
    if (file.Records.size() != size_t(file.ColCount) * size_t(file.RowCount)) std::abort();
    file.KeepRecords = true;
    TMemoryStream out;
    file.SaveToStream(out);
    out.SetPosition(0);
    TJigsawFile again;
    again.LoadFromStream(out);
    if (again.Records != file.Records || again.Time != file.Time || again.ExePath != file.ExePath ||
        again.PictureID != file.PictureID || again.Difficulty != file.Difficulty ||
        again.CheatCount != file.CheatCount)
        std::abort();
    return 0;
}
