/*
 * Turns a puzzle into a compressed save with a checksum, and back. SavePhotoPuzzle checks the
 * puzzle, EncodeBody lays out its fields, and zlib's output goes behind a 24-byte header; loading
 * takes the same path backwards and ends with the same check. The body has no field tags, so
 * EncodeBody and DecodeBody must go through the fields in the same order. Writing uses the current
 * format only, while reading also takes older ones, which lack some of the later sections. The
 * save schedule and the puzzles folder's path are worked out at the end, apart from the format.
 */
#include "game/PhotoSave.h"

#include <zlib.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/ImageCodec.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

constexpr uint8_t kMagic[4] = {'V', 'J', 'P', 'Z'};
constexpr size_t kHeaderSize = 24;

// The message names no file, as it is also used on bare bytes; SavePhotoPuzzle and LoadPhotoPuzzle
// put the name in front.
[[noreturn]] void Damaged(const std::string& what) {
    throw EPhotoSaveError("the save is damaged (" + what + ")");
}

// Appends numbers lowest byte first, whatever the machine's own order, so saves can move between
// machines: U16 of 0x0102 writes 02 01. It checks nothing; values must be in range before they get
// here.
class TWriter {
public:
    void U8(uint8_t v) { FOut.push_back(v); }
    void U16(uint16_t v) { Bytes(v, 2); }
    void U32(uint32_t v) { Bytes(v, 4); }
    void U64(uint64_t v) { Bytes(v, 8); }
    void F64(double v) { U64(std::bit_cast<uint64_t>(v)); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        FOut.insert(FOut.end(), b, b + n);
    }
    void Text(const std::string& s) {
        // The length takes two bytes, so a text above 65,535 bytes would be written with a wrong
        // length. CheckPhotoPuzzle bounds the puzzle's texts before a save.
        U16(uint16_t(s.size()));
        Raw(s.data(), s.size());
    }
    std::vector<uint8_t>& Out() { return FOut; }

private:
    void Bytes(uint64_t v, int n) {
        for (int i = 0; i < n; ++i)
            FOut.push_back(uint8_t(v >> (8 * i)));
    }
    std::vector<uint8_t> FOut;
};

// Every read checks what is left first.
class TReader {
public:
    // Only borrows the bytes: they must outlive the reader and the pointers Raw hands out.
    TReader(const uint8_t* p, size_t n) : FP(p), FLeft(n) {}
    uint8_t U8() { return uint8_t(Bytes(1)); }
    uint16_t U16() { return uint16_t(Bytes(2)); }
    uint32_t U32() { return uint32_t(Bytes(4)); }
    uint64_t U64() { return Bytes(8); }
    int32_t I32() { return int32_t(U32()); }
    int64_t I64() { return int64_t(U64()); }
    double F64() { return std::bit_cast<double>(U64()); }
    bool Flag(const char* what) {
        const uint8_t v = U8();
        // Just 0 and 1 are accepted, the two values the writer produces for a bool.
        if (v > 1) Damaged(what);
        return v != 0;
    }
    // The other reads all come through here, so this one check keeps them inside the buffer. When
    // it fails, nothing has been consumed.
    const uint8_t* Raw(size_t n) {
        Need(n);
        const uint8_t* p = FP;
        FP += n;
        FLeft -= n;
        return p;
    }
    std::string Text() {
        const size_t n = U16();
        if (n > kMaxPhotoSaveText) Damaged("text too long");
        const uint8_t* p = Raw(n);
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    size_t Left() const { return FLeft; }

private:
    void Need(size_t n) const {
        if (n > FLeft) Damaged("it ends early");
    }
    uint64_t Bytes(int n) {
        const uint8_t* p = Raw(size_t(n));
        uint64_t v = 0;
        // The bytes 2C 01 give 0x2C + 0x01 * 256 = 300. Each byte is widened before the shift, as
        // the upper ones would be lost in a narrower type.
        for (int i = 0; i < n; ++i)
            v |= uint64_t(p[i]) << (8 * i);
        return v;
    }
    const uint8_t* FP;
    size_t FLeft;
};

bool PlainFileName(const std::string& name) {
    // The name is joined to the puzzle's folder, and RemovePhotoPuzzle deletes the result:
    // "../a.jpg" would lead out of the folder, and a zero byte would cut the name short at the
    // system call.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool InBoard(double v) {
    // Serves whole coordinates and the view's doubles alike. As a double, even the smallest
    // int32_t has an exact absolute value, which int cannot hold.
    return std::isfinite(v) && std::abs(v) <= kMaxPhotoBoardCoordinate;
}

bool InBoardState(const TPieceState& s, bool rotationOn) {
    return InBoard(s.X) && InBoard(s.Y) && s.Rotation <= 3 && (rotationOn || s.Rotation == 0) &&
           s.Tray <= TPieceTrays::kMaxTrays;
}

// Steps that name pieces of this puzzle, in order, each changing something:
// what a history records.
void CheckHistory(const TPhotoPuzzle& p) {
    size_t bytes = 0;
    for (const auto* steps : {&p.History.Undo, &p.History.Redo})
        for (const TPuzzleStep& step : *steps) {
            bytes += SavedSize(step);
            // A step without piece changes is allowed only when it switches the won state.
            if (step.Changes.empty() && step.WonBefore == step.WonAfter) Damaged("empty history step");
            for (size_t i = 0; i < step.Changes.size(); ++i) {
                const TPieceChange& c = step.Changes[i];
                // Strictly rising indices mean that a piece occurs once in a step at most: 3, 5, 9
                // passes, 3, 5, 5 does not.
                if (c.Index >= p.Pieces.size() || (i > 0 && c.Index <= step.Changes[i - 1].Index))
                    Damaged("history piece");
                if (!InBoardState(c.Before, p.RotationOn) || !InBoardState(c.After, p.RotationOn) ||
                    c.Before == c.After)
                    Damaged("history state");
            }
        }
    if (bytes > kMaxPhotoHistoryBytes ||
        p.History.Undo.size() + p.History.Redo.size() > TPuzzleHistory::kMaxSteps)
        Damaged("history size");
}

void WriteState(TWriter& w, const TPieceState& s) {
    // Negative coordinates go through uint32_t unchanged in their bits, and I32 turns them back
    // when read.
    w.U32(uint32_t(s.X));
    w.U32(uint32_t(s.Y));
    // Rotation takes bits 0 and 1, joined bit 2, the tray the rest: rotation 2, joined, tray 5 is
    // 2 + 4 + 40 = 46. Five bits hold tray numbers up to 31, so kMaxTrays must not go above that.
    w.U8(uint8_t(s.Rotation | (s.Joined ? 4 : 0) | s.Tray << 3));
}

// Format 4 keeps the tray in the upper five bits.
TPieceState ReadState(TReader& r, unsigned version) {
    TPieceState s;
    s.X = r.I32();
    s.Y = r.I32();
    const uint8_t v = r.U8();
    // Before format 4 the upper five bits must be zero, which leaves the tray at 0. From format 4
    // on every byte value is possible, and CheckHistory tests the tray's range later.
    if (v > (version >= 4 ? 255 : 7)) Damaged("history state");
    s.Rotation = v & 3;
    s.Joined = (v & 4) != 0;
    s.Tray = uint8_t(v >> 3);
    return s;
}

void WriteHistory(TWriter& w, const TPuzzleSteps& h) {
    if (h.Undo.empty() && h.Redo.empty()) {
        w.U32(0);
        return;
    }
    // The 8 bytes are the two step counts; the size field does not count itself. SavedSize must
    // match what is written below, 5 bytes for a step and 22 for each change (index 4, two states
    // of 9), or the stored size is wrong.
    size_t bytes = 8;
    for (const auto* steps : {&h.Undo, &h.Redo})
        for (const TPuzzleStep& step : *steps)
            bytes += SavedSize(step);
    w.U32(uint32_t(bytes));
    w.U32(uint32_t(h.Undo.size()));
    w.U32(uint32_t(h.Redo.size()));
    for (const auto* steps : {&h.Undo, &h.Redo})
        for (const TPuzzleStep& step : *steps) {
            w.U32(uint32_t(step.Changes.size()));
            w.U8(uint8_t((step.WonBefore ? 1 : 0) | (step.WonAfter ? 2 : 0)));
            for (const TPieceChange& c : step.Changes) {
                w.U32(c.Index);
                WriteState(w, c.Before);
                WriteState(w, c.After);
            }
        }
}

// The history section, which in formats 2 and 3 must take exactly the rest
// of the body (format 4 has the trays after it).
TPuzzleSteps ReadHistory(TReader& r, unsigned version) {
    TPuzzleSteps h;
    const uint32_t bytes = r.U32();
    if (bytes == 0) return h;
    if ((version <= 3 ? bytes != r.Left() : bytes > r.Left()) || bytes < 8 ||
        bytes > kMaxPhotoHistoryBytes + 8)
        Damaged("history size");
    // The counts come from the file, so they are tested before the resize below allocates for
    // them. The sum is taken in 64 bits: in 32 bits 0xFFFFFFFF + 2 would wrap to 1 and pass.
    const uint32_t undo = r.U32(), redo = r.U32();
    // every step takes its count and flags at least
    if (uint64_t(undo) + redo > TPuzzleHistory::kMaxSteps ||
        (uint64_t(undo) + redo) * kStepSaveBytes > r.Left())
        Damaged("history size");
    // Undo first, then redo, as WriteHistory puts them.
    for (auto [steps, count] : {std::pair{&h.Undo, undo}, std::pair{&h.Redo, redo}}) {
        steps->resize(count);
        for (TPuzzleStep& step : *steps) {
            const uint32_t changes = r.U32();
            const uint8_t won = r.U8();
            // Bit 0 is the won state before the step, bit 1 the one after it, so 3 is the highest
            // value.
            if (won > 3) Damaged("history step");
            step.WonBefore = won & 1;
            step.WonAfter = (won & 2) != 0;
            // Again tested in 64 bits and before the allocation, this time for the changes of a
            // single step.
            if (uint64_t(changes) * kChangeSaveBytes > r.Left()) Damaged("history size");
            step.Changes.resize(changes);
            for (TPieceChange& c : step.Changes) {
                c.Index = r.U32();
                c.Before = ReadState(r, version);
                c.After = ReadState(r, version);
            }
        }
    }
    return h;
}

// The trays section: its size (0 for no trays), the trays (number, name),
// then each piece's tray.
void WriteTrays(TWriter& w, const TPhotoPuzzle& p) {
    if (p.Trays.empty()) {
        w.U32(0);
        return;
    }
    // One byte for the tray count and one for each piece, then number, two length bytes and name
    // for each tray: 100 pieces and one tray "Sky" take 1 + 100 + 3 + 3 = 107.
    size_t bytes = 1 + p.Pieces.size();
    for (const TTray& t : p.Trays)
        bytes += 3 + t.Name.size();
    w.U32(uint32_t(bytes));
    w.U8(uint8_t(p.Trays.size()));
    for (const TTray& t : p.Trays) {
        w.U8(t.Id);
        w.Text(t.Name);
    }
    for (const TPhotoPieceState& s : p.Pieces)
        w.U8(s.Tray);
}

// Must take exactly the rest of the body.
void ReadTrays(TReader& r, TPhotoPuzzle& p) {
    const uint32_t bytes = r.U32();
    if (bytes == 0) return;
    // The section does not store a piece count, so the pieces must have been read before it.
    if (bytes != r.Left() || bytes < 1 + p.Pieces.size()) Damaged("trays size");
    const uint8_t count = r.U8();
    if (count == 0 || count > TPieceTrays::kMaxTrays) Damaged("tray count");
    p.Trays.resize(count);
    for (TTray& t : p.Trays) {
        // Numbers and names are taken as they come; CheckTrays judges them once the whole body has
        // been read.
        t.Id = r.U8();
        t.Name = r.Text();
    }
    for (TPhotoPieceState& s : p.Pieces)
        s.Tray = r.U8();
}

// Tray numbers in range and each once, names of our length and not blank,
// and pieces only in trays there are.
void CheckTrays(const TPhotoPuzzle& p) {
    if (p.Trays.size() > TPieceTrays::kMaxTrays) Damaged("tray count");
    // One slot more than there are trays, as the numbers start at 1 and 0 means that a piece is in
    // no tray.
    std::vector<uint8_t> known(TPieceTrays::kMaxTrays + 1, 0);
    for (const TTray& t : p.Trays) {
        // The range tests come first, because the number is then used as an index into known. The
        // same holds for the pieces below.
        if (t.Id == 0 || t.Id > TPieceTrays::kMaxTrays || known[t.Id]) Damaged("tray number");
        if (t.Name.size() > TPieceTrays::kMaxNameLength ||
            t.Name.find_first_not_of(" \t\r\n") == std::string::npos ||
            t.Name.find('\0') != std::string::npos)
            Damaged("tray name");
        known[t.Id] = 1;
    }
    for (const TPhotoPieceState& s : p.Pieces)
        if (s.Tray > TPieceTrays::kMaxTrays || (s.Tray != 0 && !known[s.Tray])) Damaged("piece tray");
}

// One rule for what a save may hold: the writer refuses what the reader
// would refuse, so no save of ours is ever unreadable.
void CheckPhotoPuzzle(const TPhotoPuzzle& p) {
    if (p.PictureSource.size() > kMaxPhotoSaveText || p.PictureCopy.size() > kMaxPhotoSaveText)
        Damaged("text too long");
    if (p.PictureSource.empty() && p.PictureCopy.empty()) Damaged("no picture");
    if (!p.PictureCopy.empty() && !PlainFileName(p.PictureCopy)) Damaged("picture copy name");
    // The product is taken in 64 bits: two sides of 70,000 would overflow int32_t.
    if (p.WorkingWidth <= 0 || p.WorkingHeight <= 0 ||
        int64_t(p.WorkingWidth) * p.WorkingHeight > kMaxPicturePixels)
        Damaged("picture size");
    // Keeps every cell at least one pixel wide and high. It also bounds the product, so the 32-bit
    // Grid.Count() further down cannot overflow.
    if (p.Grid.Columns < 2 || p.Grid.Rows < 2 || int64_t(p.Grid.Columns) * p.Grid.Rows > kMaxPhotoPieces ||
        p.Grid.Columns > p.WorkingWidth || p.Grid.Rows > p.WorkingHeight)
        Damaged("grid");
    if (p.BoardWidth < p.WorkingWidth || p.BoardHeight < p.WorkingHeight ||
        p.BoardWidth > kMaxPhotoBoardCoordinate || p.BoardHeight > kMaxPhotoBoardCoordinate)
        Damaged("board size");
    // Written as a negated range so that a NaN zoom is refused too: it fails every comparison, and
    // Zoom < min || Zoom > max would let it through.
    if (!(p.Zoom >= kMinPhotoZoom && p.Zoom <= kMaxPhotoZoom) || !InBoard(p.ViewX) || !InBoard(p.ViewY))
        Damaged("view");
    if (p.Created < 0 || p.LastPlayed < 0) Damaged("dates");
    const size_t count = p.Pieces.size();
    // No pieces at all is valid: it is a puzzle that has not been dealt yet.
    if (count != 0 && count != size_t(p.Grid.Count())) Damaged("piece count");
    // With pieces 4 and 7 joined as group 4, piece 4 must hold 4 as well. If it held 2, piece 7
    // would point into a chain and is refused, so a group is always found in one lookup.
    for (const TPhotoPieceState& s : p.Pieces) {
        if (!InBoard(s.X) || !InBoard(s.Y)) Damaged("piece position");
        if (s.Rotation > 3 || (!p.RotationOn && s.Rotation != 0)) Damaged("piece rotation");
        // a group is named by one of its pieces, which names itself
        if (s.Group < 0 || size_t(s.Group) >= count || p.Pieces[size_t(s.Group)].Group != s.Group)
            Damaged("piece group");
    }
    const int tw = p.Thumbnail.Width(), th = p.Thumbnail.Height();
    // Both sides 0 means no thumbnail; only one side 0 is an error.
    if (tw > kMaxPhotoThumbnailSide || th > kMaxPhotoThumbnailSide || (tw == 0) != (th == 0))
        Damaged("thumbnail size");
    if (!p.Stacking.empty()) {
        if (p.Stacking.size() != count) Damaged("stacking");
        // With as many entries as pieces, all in range and none twice, every piece occurs exactly
        // once.
        std::vector<uint8_t> seen(count, 0);
        for (const int32_t i : p.Stacking) {
            if (i < 0 || size_t(i) >= count || seen[size_t(i)]) Damaged("stacking");
            seen[size_t(i)] = 1;
        }
    }
    CheckHistory(p);
    CheckTrays(p);
}

std::vector<uint8_t> EncodeBody(const TPhotoPuzzle& p) {
    TWriter w;
    w.Text(p.PictureSource);
    w.Text(p.PictureCopy);
    w.U64(p.PictureBytes);
    w.Raw(p.PictureHash.data(), p.PictureHash.size());
    w.U32(uint32_t(p.WorkingWidth));
    w.U32(uint32_t(p.WorkingHeight));
    w.U64(p.Seed);
    w.U32(uint32_t(p.Grid.Columns));
    w.U32(uint32_t(p.Grid.Rows));
    w.U8(p.RotationOn);
    w.U32(uint32_t(p.BoardWidth));
    w.U32(uint32_t(p.BoardHeight));
    w.F64(p.Zoom);
    w.F64(p.ViewX);
    w.F64(p.ViewY);
    w.U64(p.PlayedMs);
    w.U64(uint64_t(p.Created));
    w.U64(uint64_t(p.LastPlayed));
    w.U8(p.Finished);
    // one field of all pieces after another: neighbouring values alike
    // (rows of Y, runs of groups) compress far better than records
    w.U32(uint32_t(p.Pieces.size()));
    for (const TPhotoPieceState& s : p.Pieces)
        w.U32(uint32_t(s.X));
    for (const TPhotoPieceState& s : p.Pieces)
        w.U32(uint32_t(s.Y));
    for (const TPhotoPieceState& s : p.Pieces)
        w.U8(s.Rotation);
    for (const TPhotoPieceState& s : p.Pieces)
        w.U32(uint32_t(s.Group));
    w.U16(uint16_t(p.Thumbnail.Width()));
    w.U16(uint16_t(p.Thumbnail.Height()));
    for (int y = 0; y < p.Thumbnail.Height(); ++y)
        for (int x = 0; x < p.Thumbnail.Width(); ++x)
            w.U32(p.Thumbnail.Pixel(x, y));
    w.U32(uint32_t(p.Stacking.size()));
    for (const int32_t i : p.Stacking)
        w.U32(uint32_t(i));
    WriteHistory(w, p.History);
    WriteTrays(w, p);
    // Out returns a reference to the writer's buffer; without the move the whole body would be
    // copied.
    return std::move(w.Out());
}

TPhotoPuzzle DecodeBody(const uint8_t* data, size_t size, unsigned version) {
    TReader r(data, size);
    TPhotoPuzzle p;
    p.PictureSource = r.Text();
    p.PictureCopy = r.Text();
    p.PictureBytes = r.U64();
    std::memcpy(p.PictureHash.data(), r.Raw(p.PictureHash.size()), p.PictureHash.size());
    p.WorkingWidth = r.I32();
    p.WorkingHeight = r.I32();
    p.Seed = r.U64();
    p.Grid.Columns = r.I32();
    p.Grid.Rows = r.I32();
    p.RotationOn = r.Flag("rotation setting");
    p.BoardWidth = r.I32();
    p.BoardHeight = r.I32();
    p.Zoom = r.F64();
    p.ViewX = r.F64();
    p.ViewY = r.F64();
    p.PlayedMs = r.U64();
    p.Created = r.I64();
    p.LastPlayed = r.I64();
    p.Finished = r.Flag("finished flag");
    // The 13 bytes are X 4, Y 4, rotation 1 and group 4, so 1,000 pieces need 13,000 bytes. Tray
    // numbers are not counted, as only format 4 has them, in a section of its own.
    const uint32_t count = r.U32();
    // 13 bytes a piece must still be there before anything is allocated
    if (count > uint32_t(kMaxPhotoPieces) || size_t(count) * 13 > r.Left()) Damaged("piece count");
    p.Pieces.resize(count);
    for (TPhotoPieceState& s : p.Pieces)
        s.X = r.I32();
    for (TPhotoPieceState& s : p.Pieces)
        s.Y = r.I32();
    for (TPhotoPieceState& s : p.Pieces)
        s.Rotation = r.U8();
    for (TPhotoPieceState& s : p.Pieces)
        s.Group = r.I32();
    // Checked here as well as in CheckPhotoPuzzle, because the sizes decide how much is read and
    // allocated next.
    const int tw = r.U16(), th = r.U16();
    if (tw > kMaxPhotoThumbnailSide || th > kMaxPhotoThumbnailSide || (tw == 0) != (th == 0))
        Damaged("thumbnail size");
    // format 1 ends with the thumbnail; format 2 has the history after it,
    // format 3 the stacking and then the history
    const size_t pixels = size_t(tw) * size_t(th) * 4;
    if (version == 1 ? pixels != r.Left() : pixels > r.Left()) Damaged("thumbnail pixels");
    if (tw) {
        p.Thumbnail.SetSize(tw, th);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                p.Thumbnail.SetPixel(x, y, r.U32());
    }
    // The stacking has to come before the history, which must end the body in format 3. Formats 1
    // and 2 leave it empty, and CheckPhotoPuzzle accepts that.
    if (version >= 3) {
        const uint32_t stacked = r.U32();
        if (stacked > uint32_t(kMaxPhotoPieces) || size_t(stacked) * 4 > r.Left()) Damaged("stacking");
        p.Stacking.resize(stacked);
        for (int32_t& i : p.Stacking)
            i = r.I32();
    }
    if (version >= 2) p.History = ReadHistory(r, version);
    if (version >= 4) ReadTrays(r, p);
    // Bytes left over mean that the sections were not read as they were written.
    if (r.Left() != 0) Damaged("bytes after the end");
    // Up to here most values are just what the file held. This must stay the last step, so that no
    // caller gets a puzzle outside the rules.
    CheckPhotoPuzzle(p);
    return p;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
    // Each byte is widened before it is shifted; as a plain int, a top byte of 128 or more would
    // be shifted into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

int32_t TPhotoPuzzle::JoinedCount() const {
    // Counts the members of each group first, then the pieces whose group has more than one.
    // Groups 0, 0, 2, 3, 3 give the sizes 2, 0, 1, 2, 0 and so 4 joined pieces. Group numbers out
    // of range are passed over, since a puzzle in memory need not have been checked.
    std::vector<int32_t> members(Pieces.size());
    for (const TPhotoPieceState& s : Pieces)
        if (s.Group >= 0 && size_t(s.Group) < members.size()) ++members[size_t(s.Group)];
    int32_t joined = 0;
    for (const TPhotoPieceState& s : Pieces)
        if (s.Group >= 0 && size_t(s.Group) < members.size() && members[size_t(s.Group)] > 1) ++joined;
    return joined;
}

void StoreHistory(const TPuzzleHistory& history, TPhotoPuzzle& puzzle) {
    // The limit handed over is the one CheckHistory tests; a higher one could produce a history
    // that SavePhotoPuzzle then refuses.
    puzzle.History = history.Saved(kMaxPhotoHistoryBytes);
}

void RestoreHistory(const TPhotoPuzzle& puzzle, TPuzzleHistory& history) {
    history.Restore(puzzle.History, puzzle.Pieces.size());
}

std::vector<uint8_t> EncodePhotoPuzzle(const TPhotoPuzzle& puzzle) {
    // Does not check the puzzle: SavePhotoPuzzle does that before it calls this.
    const std::vector<uint8_t> body = EncodeBody(puzzle);
    uLongf packedSize = compressBound(uLong(body.size()));
    // Compresses straight into the place behind the header. packedSize goes in as the room there
    // is and comes back as the bytes used, to which out is then cut.
    std::vector<uint8_t> out(kHeaderSize + packedSize);
    // speed over the last few per cent: it is written after every move
    if (compress2(out.data() + kHeaderSize, &packedSize, body.data(), uLong(body.size()), 1) != Z_OK)
        throw EPhotoSaveError("the save could not be compressed");
    out.resize(kHeaderSize + packedSize);
    std::memcpy(out.data(), kMagic, 4);
    out[4] = uint8_t(kPhotoSaveVersion);
    out[5] = uint8_t(kPhotoSaveVersion >> 8);
    out[6] = uint8_t(kHeaderSize);
    out[7] = 0;
    // The header holds the packed size at 8, the body size at 12, and at 16 the checksum of the
    // body before packing. DecodePhotoPuzzle reads them at the same offsets.
    PutU32(out.data() + 8, uint32_t(packedSize));
    PutU32(out.data() + 12, uint32_t(body.size()));
    PutU32(out.data() + 16, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    // The last four bytes are written as zero and not looked at when reading.
    PutU32(out.data() + 20, 0);
    return out;
}

TPhotoPuzzle DecodePhotoPuzzle(const uint8_t* data, size_t size) {
    // Eight bytes cover the magic, version and header size. The full header is required only after
    // the version test, so that a newer format with another header still gets the message about a
    // newer version.
    if (size < 8 || std::memcmp(data, kMagic, 4) != 0)
        throw EPhotoSaveError("not a Velmora Jigsaw photo puzzle save");
    const unsigned version = unsigned(data[4]) | unsigned(data[5]) << 8;
    if (version > kPhotoSaveVersion)
        throw EPhotoSaveError("saved by a newer version of Velmora Jigsaw (format " +
                              std::to_string(version) + "); update the program to open it");
    if (version == 0) Damaged("format 0");
    if (size > kMaxPhotoSaveBytes) throw EPhotoSaveError("too large for a photo puzzle save");
    const size_t headerSize = size_t(data[6]) | size_t(data[7]) << 8;
    if (headerSize != kHeaderSize || size < kHeaderSize) Damaged("header");
    // A packed size of 1,000 allows a body of at most 1,000 * 1040 + 64 = 1,040,064 bytes; the 64
    // leaves some room for very small saves.
    const uint32_t packedSize = GetU32(data + 8), bodySize = GetU32(data + 12), crc = GetU32(data + 16);
    if (packedSize != size - kHeaderSize) Damaged("it ends early or has bytes added");
    // deflate cannot pack more than about 1,032 bytes into one: a larger
    // claim is forged, and is refused before anything is allocated for it
    if (bodySize > kMaxPhotoSaveBytes || uint64_t(bodySize) > uint64_t(packedSize) * 1040 + 64)
        Damaged("body size");
    std::vector<uint8_t> body(bodySize);
    // Goes in as the room in body and comes back as the bytes unpacked. A longer body makes
    // uncompress fail, a shorter one shows in the comparison.
    uLongf got = bodySize;
    if (uncompress(body.data(), &got, data + kHeaderSize, packedSize) != Z_OK || got != bodySize)
        Damaged("compressed data");
    if (uint32_t(crc32(0, body.data(), uInt(body.size()))) != crc) Damaged("checksum");
    return DecodeBody(body.data(), body.size(), version);
}

void SavePhotoPuzzle(const std::string& fileName, const TPhotoPuzzle& puzzle) {
    try {
        // Comes before any writing, so an inconsistent puzzle leaves the previous save as it was.
        CheckPhotoPuzzle(puzzle);
    } catch (const EPhotoSaveError& e) {
        throw EPhotoSaveError(fileName + ": not saved, the puzzle is inconsistent (" + e.what() + ")");
    }
    const std::vector<uint8_t> bytes = EncodePhotoPuzzle(puzzle);
    try {
        WriteFileAtomically(fileName, bytes.data(), bytes.size());
    } catch (const EStreamError&) {
        throw EPhotoSaveError(fileName + ": the puzzle could not be saved (" + std::strerror(errno) + ")");
    }
}

TPhotoPuzzle LoadPhotoPuzzle(const std::string& fileName) {
    std::error_code ec;
    // The type is tested before the file is opened, as opening a named pipe could wait without
    // end.
    const fs::file_status st = fs::status(fileName, ec);
    if (!fs::exists(st)) throw EPhotoSaveError(fileName + ": the save is missing");
    if (!fs::is_regular_file(st)) throw EPhotoSaveError(fileName + ": not a file");
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EPhotoSaveError(fileName + ": cannot be read (" + std::strerror(errno) + ")");
    // one byte more than allowed tells a file that is too large
    std::vector<uint8_t> bytes(kMaxPhotoSaveBytes + 1);
    // A file shorter than the buffer sets the fail and end flags, which is the normal case here.
    // So only bad() counts as an error, and gcount() gives the real length.
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    if (in.bad()) throw EPhotoSaveError(fileName + ": cannot be read");
    bytes.resize(size_t(in.gcount()));
    try {
        return DecodePhotoPuzzle(bytes.data(), bytes.size());
    } catch (const EPhotoSaveError& e) {
        throw EPhotoSaveError(fileName + ": " + e.what());
    }
}

int64_t TPhotoSaveSchedule::DueAt() const {
    // -1 means that nothing waits to be saved and 0 that the first save is due at once. After that
    // the interval counts from the last save: one at 10,000 with an interval of 2,000 makes the
    // next due at 12,000.
    if (!FPending) return -1;
    return FSavedOnce ? FLastSave + FIntervalMs : 0;
}

void TPhotoSaveSchedule::Saved(int64_t now) {
    FPending = false;
    FSavedOnce = true;
    // Must come from the same clock that the caller compares DueAt with.
    FLastSave = now;
}

std::string PhotoPuzzlesFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask; it would change
    // with the working directory.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without a HOME the folder ends up below the working directory.
        base = std::string(home && home[0] ? home : ".") + "/.local/share";
    }
    // "/data//" gives "/data/velmora-jigsaw/puzzles". The size test stops a base of only slashes
    // from becoming empty.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/velmora-jigsaw/puzzles";
}
