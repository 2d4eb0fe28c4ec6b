// The photo puzzle save reader on arbitrary bytes: failures are
// EPhotoSaveError only, and a puzzle that loads is written back and read to
// the same bytes. Inputs whose first byte is odd are taken as a body and
// given a valid header and checksum, so the field checks behind the CRC are
// reached too, in the format of the next two bits plus one (1 to 4: history
// from 2 on, stacking from 3, trays from 4).
#include "game/PhotoSave.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

namespace {

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> WrapBody(const uint8_t* body, size_t size, uint8_t version) {
    uLongf packed = compressBound(uLong(size));
    std::vector<uint8_t> out(24 + packed);
    compress2(out.data() + 24, &packed, body, uLong(size), 1);
    out.resize(24 + packed);
    std::memcpy(out.data(), "VJPZ\1\0\30\0", 8);
    out[4] = version;
    PutU32(out.data() + 8, uint32_t(packed));
    PutU32(out.data() + 12, uint32_t(size));
    PutU32(out.data() + 16, uint32_t(crc32(0, body, uInt(size))));
    PutU32(out.data() + 20, 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    if (size > 0 && (data[0] & 1)) file = WrapBody(data + 1, size - 1, uint8_t(1 + ((data[0] >> 1) & 3)));
    TPhotoPuzzle puzzle;
    try {
        puzzle = DecodePhotoPuzzle(file.data(), file.size());
    } catch (const EPhotoSaveError&) {
        return 0;
    }
    if (!puzzle.Pieces.empty() && puzzle.Pieces.size() != size_t(puzzle.Grid.Count())) std::abort();
    // a history read is one the board's history takes whole
    TPuzzleHistory history;
    RestoreHistory(puzzle, history);
    if (history.Saved(kMaxPhotoHistoryBytes) != puzzle.History) std::abort();
    const std::vector<uint8_t> once = EncodePhotoPuzzle(puzzle);
    const std::vector<uint8_t> twice = EncodePhotoPuzzle(DecodePhotoPuzzle(once.data(), once.size()));
    if (once != twice) std::abort();
    return 0;
}
