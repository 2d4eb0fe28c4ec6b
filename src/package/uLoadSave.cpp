/*
 * Moves a game between its file form and the fields of TJigsawFile. A save writes the header and
 * then one record for each grid cell, taken from the assigned pieces unless KeepRecords is set. A
 * load reads the header fields its version has, then the records, and treats the bytes left over
 * as a BMP picture. The file methods work through a memory stream and leave the format to the
 * stream methods. Pieces given to AssignPieces must stay alive until the last save that rebuilds
 * from them.
 */
#include "package/uLoadSave.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

#include "framework/uQXStreamFunc.h"
#include "platform/BmpCodec.h"

namespace {

float ReadSingle(TStream& s) {
    // The four bytes are the float's bit pattern, so they are reinterpreted and not converted as a
    // number.
    return std::bit_cast<float>(StreamFunc().ReadUInt32(s));
}
void WriteSingle(float v, TStream& s) {
    StreamFunc().WriteUInt32(std::bit_cast<uint32_t>(v), s);
}

// Restores KeepRecords however Resave ends.
class TKeepRecords {
public:
    explicit TKeepRecords(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TKeepRecords() { FFlag = false; }

private:
    bool& FFlag;
};

} // namespace

void TJigsawFile::RebuildRecords() {
    const int32_t cols = std::max(ColCount, 0), rows = std::max(RowCount, 0);
    // The assigned grid may be larger than ColCount x RowCount but not smaller; an empty grid
    // needs no pieces at all. The row count is tested first, because begin() + rows is valid only
    // when that many rows exist. A throw here leaves Records as it was.
    if (int64_t(cols) * rows > 0 && (!FPieces || FPieces->size() < size_t(rows) ||
                                     std::any_of(FPieces->begin(), FPieces->begin() + rows,
                                                 [&](const auto& row) { return row.size() < size_t(cols); })))
        throw std::logic_error("TJigsawFile: the assigned pieces do not cover ColCount x RowCount");
    Records.clear();
    Records.reserve(size_t(cols) * size_t(rows));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            Records.push_back(RecordFromPiece((*FPieces)[size_t(r)][size_t(c)]));
}

void TJigsawFile::AssignStoredGame(int32_t columns, int32_t rows, const TMemoryStream& data,
                                   float pieceScale) {
    if (columns < 0 || rows < 0) throw EJigsawFileError();
    // Decoding comes first, so data that is too short throws with the old records, grid and scale
    // still in place. The product is taken in 64 bits, as two large int32 values would overflow
    // 32.
    Records = DecodePieceRecords(data.Memory(), size_t(data.Size()), int64_t(columns) * rows);
    ColCount = columns;
    RowCount = rows;
    PieceScale = pieceScale;
}

void TJigsawFile::SaveToStream(TStream& stream) {
    const auto& f = StreamFunc();
    f.WriteInteger(kJigsawFileMagic, stream);
    f.WriteInteger(kJigsawFileVersion, stream);
    f.WriteInteger(ColCount, stream);
    f.WriteInteger(RowCount, stream);
    WriteSingle(PieceScale, stream);
    f.WriteInteger(Time, stream);
    f.WriteString(ExePath, stream);
    f.WriteInteger(PictureID, stream);
    f.WriteByte(Difficulty, stream);
    f.WriteWord(CheatCount, stream);
    // The header is already in the stream by now, so a throw from the rebuild leaves a partial
    // game there.
    if (!KeepRecords) RebuildRecords();
    // Exactly ColCount x RowCount records, whatever Records holds.
    const int64_t count = int64_t(std::max(ColCount, 0)) * std::max(RowCount, 0);
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(count) * kJigsawRecordSize);
    // Missing records are written as zeros and surplus ones dropped: a 4 x 3 grid with 10 records
    // writes those 10 and 2 empty ones, 480 bytes in all.
    for (int64_t i = 0; i < count; ++i)
        WritePieceRecord(size_t(i) < Records.size() ? Records[size_t(i)] : TJigsawPieceRecord(), bytes);
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TJigsawFile::SaveToFile(const std::string& fileName) {
    TMemoryStream image;
    // The whole game is built in memory first, so an error in SaveToStream comes before the file
    // is touched.
    SaveToStream(image);
    WriteFileAtomically(fileName, image.Memory(), size_t(image.Size()));
}

void TJigsawFile::Load(TStream& stream) {
    const auto& f = StreamFunc();
    if (f.ReadInteger(stream) != kJigsawFileMagic) throw EJigsawFileError();
    const int32_t version = f.ReadInteger(stream);
    const int32_t cols = f.ReadInteger(stream);
    const int32_t rows = f.ReadInteger(stream);
    const float scale = ReadSingle(stream);
    // These are set before the version check, so after a refused version the caller can still see
    // which one it was.
    Version = version;
    ColCount = cols;
    RowCount = rows;
    PieceScale = scale;
    if (version < 1 || version > 6) throw EJigsawFileError();
    // Each version adds fields to the header: 2 the time, 3 the path, 4 the picture ID, 6 the
    // difficulty and cheat count. A field the file lacks keeps the value this object already had.
    if (version >= 2) Time = f.ReadInteger(stream);
    if (version >= 3) {
        const int32_t n = f.ReadInteger(stream);
        f.ReadChars(stream, n, ExePath);
    }
    if (version >= 4) PictureID = f.ReadInteger(stream);
    if (version >= 6) {
        Difficulty = f.ReadByte(stream);
        CheatCount = f.ReadWord(stream);
    }
    // A grid that cannot be in the bytes left fails before anything is sized.
    if (cols < 0 || rows < 0) throw EJigsawFileError();
    const int64_t count = int64_t(cols) * rows;
    // With 1000 bytes left there is room for 25 records, so a 6 x 5 grid is refused.
    if (count > stream.Remaining() / kJigsawRecordSize) throw EJigsawFileError();
    std::vector<uint8_t> bytes(size_t(count) * kJigsawRecordSize);
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    Records = DecodePieceRecords(bytes.data(), bytes.size(), count);

    // Whatever follows the records is taken as the picture, in any version; with nothing left,
    // Picture becomes empty.
    std::vector<uint8_t> rest(size_t(std::max<int64_t>(stream.Remaining(), 0)));
    stream.ReadBuffer(rest.data(), int64_t(rest.size()));
    Picture = rest.empty() ? TBitmap32() : DecodeBmp(rest.data(), rest.size(), kMaxPicturePixels);
}

void TJigsawFile::LoadFromStream(TStream& stream) {
    try {
        Load(stream);
    } catch (const EJigsawFileError&) {
        // This handler must stand before the general one, since EJigsawFileError is itself a
        // std::exception.
        throw;
    } catch (const std::exception&) {
        throw EJigsawFileError();
    }
}

void TJigsawFile::LoadFromFile(const std::string& fileName) {
    struct stat st {};
    // Refuses directories, pipes and devices before opening; stat follows links, so a link to a
    // regular file is accepted.
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) throw EJigsawFileError();
    // Read whole and closed at once, so the file is closed in every case.
    std::vector<uint8_t> bytes;
    try {
        bytes = ReadFileBytes(fileName);
    } catch (const std::exception&) {
        throw EJigsawFileError();
    }
    TMemoryStream stream(std::move(bytes));
    LoadFromStream(stream);
}

void TJigsawFile::Resave(const std::string& fileName) {
    // While the flag is set, the save uses the records just loaded and not the grid from
    // AssignPieces, which may belong to another game.
    TKeepRecords keep(KeepRecords);
    LoadFromFile(fileName);
    SaveToFile(fileName);
}
