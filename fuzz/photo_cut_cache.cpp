// The photo cut's template cache on arbitrary bytes, for one small cut: the
// reader never throws, and templates it takes cut every piece of the puzzle
// without a template error. Inputs whose first byte is odd are taken as the
// library block and given the cut's key and a valid checksum, so the checks
// behind them are reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/PhotoCutCache.h"

namespace {

TPhotoCutInputs Inputs() {
    TPhotoCutInputs in;
    in.Grid = {4, 3};
    in.Size = PhotoCutSize(120, 90, in.Grid);
    in.Seed = 5;
    return in;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TPhotoCutInputs in = Inputs();
    std::vector<uint8_t> file(data, data + size);
    if (size > 0 && (data[0] & 1)) {
        // a valid header over the rest: the header of an empty library, its
        // library block replaced and the checksum made again
        TQXJigsawPieceCollection empty;
        file = PhotoCutCacheBytes(in, empty);
        file.resize(72);
        file.insert(file.end(), data + 1, data + size);
        const TSha256Digest sum = Sha256(file.data() + 72, file.size() - 72);
        std::memcpy(file.data() + 40, sum.data(), sum.size());
    }
    TQXJigsawPieceCollection templates;
    if (!ReadPhotoCutCache(file, in, templates)) return 0;
    TPhotoCut cut;
    PlanPhotoCut(cut, TBitmap32(in.Size.Width, in.Size.Height), in.Grid, in.Seed, templates);
    TQXJigsawPieceCollection& c = cut.Collection;
    c.OnTemplateError = [](const std::string&) { std::abort(); };
    for (int i = 0; i < c.PieceCount(); ++i) {
        TQXPuzzlePieceItem& item = c.Piece(i);
        c.CutPiece(c.BoardPicture, item.Bitmap, item.TopTemplate, item.RightTemplate, item.BottomTemplate,
                   item.LeftTemplate, item.X, item.Y);
    }
    return 0;
}
