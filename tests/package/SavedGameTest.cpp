/*
 * Tests how a jigsaw game is saved to and loaded from bytes, files and a package's stored game.
 * Grid makes pieces with known values, and RecordBytes and VersionFile write the expected layout
 * by hand, so the bytes are checked against something other than the code under test. SavedBytes
 * and LoadBytes run TJigsawFile through memory streams, while the SavedGameFiles fixture gives
 * tests that need real files a directory of their own. Pieces reach a file through AssignPieces,
 * whereas a load or a stored game fills Records, and KeepRecords chooses which of the two a save
 * writes.
 */
#include "package/uLoadSave.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <unistd.h>

#include "ByteWriter.h"
#include "platform/BmpCodec.h"

namespace {

namespace fs = std::filesystem;

// Fields are derived from row and column so that a swapped field or a wrong piece order shows up.
// The piece at row 2, column 3 gets X 293, Y 203, Width 63, Height 72, Rotation 1 and Joined true.
// Column 0 gives X = -7 and the start positions go below zero, so signed values are covered too.
TPieces Grid(int cols, int rows) {
    TPieces pieces(size_t(rows), std::vector<TPiece>(static_cast<size_t>(cols)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            TPiece& p = pieces[size_t(r)][size_t(c)];
            p.LeftShape = uint8_t(c);
            p.TopShape = uint8_t(r);
            p.RightShape = uint8_t(c + 1);
            p.BottomShape = uint8_t(r + 1);
            p.X = c * 100 - 7;
            p.Y = r * 100 + 3;
            p.HomeX = c * 50;
            p.HomeY = r * 50;
            p.StartX = -c;
            p.StartY = -r;
            p.Width = 60 + c;
            p.Height = 70 + r;
            p.Rotation = uint8_t((r + c) % 4);
            p.StartRotation = uint8_t(c % 4);
            p.Joined = (r + c) % 2 == 1;
            p.Row = r;
            p.Col = c;
        }
    return pieces;
}

// The 40 bytes a piece is saved as.
std::vector<uint8_t> RecordBytes(const TPiece& p) {
    // Four shape bytes, eight 32-bit integers and four closing bytes give 4 + 32 + 4 = 40. The
    // last byte is written as zero. Row and Col are left out: a piece's place in the grid follows
    // from the order of the records.
    return TBytes()
        .U8(p.LeftShape)
        .U8(p.TopShape)
        .U8(p.RightShape)
        .U8(p.BottomShape)
        .I32(p.X)
        .I32(p.Y)
        .I32(p.HomeX)
        .I32(p.HomeY)
        .I32(p.StartX)
        .I32(p.StartY)
        .I32(p.Width)
        .I32(p.Height)
        .U8(p.Rotation)
        .U8(p.StartRotation)
        .U8(p.Joined)
        .U8(0)
        .Data();
}

std::vector<uint8_t> SavedBytes(TJigsawFile& file) {
    TMemoryStream s;
    file.SaveToStream(s);
    return s.Bytes();
}

// Errors from the load pass through to the caller, which the damaged-file tests depend on.
void LoadBytes(TJigsawFile& file, const std::vector<uint8_t>& bytes) {
    TMemoryStream s(bytes);
    file.LoadFromStream(s);
}

// A file of the given version with the records of pieces (fields the version
// lacks are left out).
std::vector<uint8_t> VersionFile(int32_t version, const TPieces& pieces, const std::string& path = "") {
    // An empty grid gives 0 columns without touching pieces[0].
    const int rows = int(pieces.size()), cols = rows ? int(pieces[0].size()) : 0;
    TBytes b;
    b.I32(80303).I32(version).I32(cols).I32(rows).U32(std::bit_cast<uint32_t>(2.5f));
    // Each step adds to the fields of the versions below it, and 5 has the same layout as 4. A
    // number outside 1 to 6 is written as well, 0 as the bare 20-byte header and 7 with the fields
    // of 6, so that such files can be used as bad input.
    if (version >= 2) b.I32(321);
    if (version >= 3) b.Str(path);
    if (version >= 4) b.I32(4242);
    if (version >= 6) b.U8(5).U16(9);
    // Records go row by row, so piece (r, c) is record r * cols + c.
    for (const auto& row : pieces)
        for (const auto& p : row)
            b.Bytes(RecordBytes(p));
    return b.Data();
}

// The size is 20 bytes up to the scale, 4 for the time, 4 + 30 for the path with its length, 4 for
// the picture ID, 1 for the difficulty, 2 for the cheat count and 80 * 40 = 3200 for the records:
// 3265.
TEST(SavedGame, TenByEightWithAThirtyBytePathIs3265Bytes) {
    const TPieces pieces = Grid(10, 8);
    TJigsawFile file;
    file.ColCount = 10;
    file.RowCount = 8;
    file.PieceScale = 3.0f;
    file.Time = 1234;
    file.ExePath = std::string(30, 'p');
    file.PictureID = 17;
    file.Difficulty = 4;
    file.CheatCount = uint16_t(70000); // the count is 16 bits wide: 4464
    file.AssignPieces(pieces);
    const auto bytes = SavedBytes(file);
    ASSERT_EQ(bytes.size(), 3265u);

    TBytes expected;
    // The first four bytes are 80303 in little-endian order, spelled out so that the byte order
    // itself is pinned. 0x40400000 is the bit pattern of 3.0f.
    expected.Raw({0xAF, 0x39, 0x01, 0x00}).I32(6).I32(10).I32(8).U32(0x40400000).I32(1234);
    expected.Str(std::string(30, 'p')).I32(17).U8(4).U16(4464);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 10; ++c)
            expected.Bytes(RecordBytes(pieces[size_t(r)][size_t(c)]));
    EXPECT_EQ(bytes, expected.Data());

    TJigsawFile back;
    LoadBytes(back, bytes);
    EXPECT_EQ(back.Version, 6);
    EXPECT_EQ(back.ColCount, 10);
    EXPECT_EQ(back.RowCount, 8);
    EXPECT_EQ(back.PieceScale, 3.0f);
    EXPECT_EQ(back.Time, 1234);
    EXPECT_EQ(back.ExePath, std::string(30, 'p'));
    EXPECT_EQ(back.PictureID, 17);
    EXPECT_EQ(back.Difficulty, 4);
    EXPECT_EQ(back.CheatCount, 4464);
    ASSERT_EQ(back.Records.size(), 80u);
    // Row 2, column 3 in a grid of 10 columns is record 2 * 10 + 3 = 23.
    EXPECT_EQ(back.Records[23], RecordFromPiece(pieces[2][3]));
    EXPECT_TRUE(back.Picture.Empty());

    TPiece restored;
    ApplyRecord(back.Records[23], restored);
    // Compared through the saved bytes because a record carries no Row or Col to restore.
    EXPECT_EQ(RecordBytes(restored), RecordBytes(pieces[2][3]));
}

TEST(SavedGame, EveryVersionReadsItsFieldsAndKeepsDefaultsForTheRest) {
    const TPieces pieces = Grid(3, 2);
    struct Case {
        int32_t version;
        int32_t time;
        const char* path;
        int32_t pictureID;
        uint8_t difficulty;
        uint16_t cheats;
    };
    // The path is passed for each version, but VersionFile drops it below 3, so versions 1 and 2
    // expect an empty one. Where a field is absent the expected value is the default: time 0,
    // picture 0, difficulty 3, no cheats.
    const Case cases[] = {{1, 0, "", 0, 3, 0},          {2, 321, "", 0, 3, 0},
                          {3, 321, "/g/x", 0, 3, 0},    {4, 321, "/g/x", 4242, 3, 0},
                          {5, 321, "/g/x", 4242, 3, 0}, {6, 321, "/g/x", 4242, 5, 9}};
    for (const auto& c : cases) {
        TJigsawFile file;
        LoadBytes(file, VersionFile(c.version, pieces, "/g/x"));
        EXPECT_EQ(file.Version, c.version);
        EXPECT_EQ(file.ColCount, 3);
        EXPECT_EQ(file.RowCount, 2);
        EXPECT_EQ(file.PieceScale, 2.5f);
        EXPECT_EQ(file.Time, c.time) << c.version;
        EXPECT_EQ(file.ExePath, c.path) << c.version;
        EXPECT_EQ(file.PictureID, c.pictureID) << c.version;
        EXPECT_EQ(file.Difficulty, c.difficulty) << c.version;
        EXPECT_EQ(file.CheatCount, c.cheats) << c.version;
        ASSERT_EQ(file.Records.size(), 6u);
        EXPECT_EQ(file.Records[5], RecordFromPiece(pieces[1][2]));
    }
}

TEST(SavedGame, DamagedFilesFailWithError) {
    const TPieces pieces = Grid(2, 2);
    const auto good = VersionFile(6, pieces);
    // Three bytes are enough, as the top byte of both magic numbers is zero.
    auto withMagic = [](int32_t magic, std::vector<uint8_t> b) {
        b[0] = uint8_t(magic);
        b[1] = uint8_t(magic >> 8);
        b[2] = uint8_t(magic >> 16);
        return b;
    };
    // The 30-byte cut ends inside the picture ID, which takes bytes 28 to 31 when the path is
    // empty. The huge grid's byte count does not fit 64 bits. The negative grid multiplies to +1
    // and has one record behind it, so a check of the product alone would accept it. The huge path
    // claims 2147483647 bytes with none following.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"version 0", VersionFile(0, pieces)},
        {"version 7", VersionFile(7, pieces)},
        {"other magic", withMagic(80304, good)},
        {"one record byte missing", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"not a bitmap after the records", TBytes().Bytes(good).Chars("BMjunk").Data()},
        {"huge grid", TBytes().I32(80303).I32(1).I32(0x7FFFFFFF).I32(0x7FFFFFFF).U32(0).Data()},
        {"negative grid",
         TBytes().I32(80303).I32(1).I32(-1).I32(-1).U32(0).Bytes(RecordBytes(pieces[0][0])).Data()},
        {"huge path", TBytes().I32(80303).I32(3).I32(1).I32(1).U32(0).I32(0).I32(0x7FFFFFFF).Data()},
    };
    for (const auto& [what, bytes] : cases) {
        TJigsawFile file;
        try {
            // Reaching the line after the load means nothing was thrown. An exception of another
            // type is not caught here and fails the test.
            LoadBytes(file, bytes);
            ADD_FAILURE() << what;
        } catch (const EJigsawFileError& e) {
            EXPECT_STREQ(e.what(), "Error") << what;
        }
    }
    // Fields read before the failure keep their new values.
    TJigsawFile file;
    // Only the last record is short, so the whole header has been read by the time the load
    // throws.
    EXPECT_THROW(LoadBytes(file, std::vector<uint8_t>(good.begin(), good.end() - 1)), EJigsawFileError);
    EXPECT_EQ(file.Time, 321);
    EXPECT_EQ(file.Difficulty, 5);
}

// The picture has no length or marker of its own: whatever follows the last record is read as a
// bitmap, here after 20 header bytes and one 40-byte record. A 5-pixel row at 24 bits takes 15
// bytes and is padded to 16.
TEST(SavedGame, BitmapBehindTheRecordsIsThePicture) {
    TBitmap32 picture(5, 4);
    picture.Clear(Color32(10, 20, 30));
    const auto bytes =
        TBytes().Bytes(VersionFile(1, Grid(1, 1))).Bytes(EncodeBmp(picture, TBmpBitDepth::bd24)).Data();
    TJigsawFile file;
    LoadBytes(file, bytes);
    EXPECT_EQ(file.Picture.Width(), 5);
    EXPECT_EQ(file.Picture.Height(), 4);
    EXPECT_EQ(file.Picture.Pixel(2, 2), Color32(10, 20, 30));
}

class SavedGameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test processes that run at the same time out of each other's
        // directory, which TearDown deletes whole.
        dir = fs::temp_directory_path() / ("velmora-jsw-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    fs::path dir;
};

TEST_F(SavedGameFiles, ResaveWritesVersionSixWithTheRecordsAsRead) {
    const TPieces pieces = Grid(4, 3);
    TBitmap32 picture(2, 2);
    const auto v2 =
        TBytes().Bytes(VersionFile(2, pieces)).Bytes(EncodeBmp(picture, TBmpBitDepth::bd24)).Data();
    WriteFileAtomically(Path("old.jsw"), v2.data(), v2.size());

    TJigsawFile file;
    const TPieces other = Grid(4, 3);
    file.AssignPieces(other);
    file.Resave(Path("old.jsw"));
    EXPECT_FALSE(file.KeepRecords);

    // Scale and time come from the version 2 file; path, picture ID, difficulty and cheat count
    // were not in it and are written as defaults.
    TBytes expected;
    expected.I32(80303)
        .I32(6)
        .I32(4)
        .I32(3)
        .U32(std::bit_cast<uint32_t>(2.5f))
        .I32(321)
        .Str("")
        .I32(0)
        .U8(3)
        .U16(0);
    for (const auto& row : pieces)
        for (const auto& p : row)
            expected.Bytes(RecordBytes(p));
    EXPECT_EQ(ReadFileBytes(Path("old.jsw")), expected.Data()); // picture dropped

    // A failed resave must neither create the file nor leave KeepRecords switched on, or later
    // saves would ignore the assigned pieces.
    EXPECT_THROW(file.Resave(Path("missing.jsw")), EJigsawFileError);
    EXPECT_FALSE(fs::exists(Path("missing.jsw")));
    EXPECT_FALSE(file.KeepRecords);
}

TEST_F(SavedGameFiles, KeepRecordsWritesTheRecordsLastRead) {
    const TPieces first = Grid(2, 2);
    TJigsawFile file;
    LoadBytes(file, VersionFile(6, first));
    TPieces moved = Grid(2, 2);
    moved[0][0].X = 9999;
    // Assigning pieces leaves the loaded Records alone, so both sets exist side by side and the
    // flag can switch between them.
    file.AssignPieces(moved);
    file.KeepRecords = true;
    EXPECT_EQ(SavedBytes(file), VersionFile(6, first));
    file.KeepRecords = false;
    EXPECT_EQ(SavedBytes(file), VersionFile(6, moved));
}

TEST_F(SavedGameFiles, AFailedSaveLeavesTheExistingFile) {
    const TPieces pieces = Grid(2, 2);
    TJigsawFile file;
    file.ColCount = 2;
    file.RowCount = 2;
    file.AssignPieces(pieces);
    file.SaveToFile(Path("game.jsw"));
    const auto before = ReadFileBytes(Path("game.jsw"));

    file.ColCount = 3; // the assigned grid no longer covers the game
    EXPECT_ANY_THROW(file.SaveToFile(Path("game.jsw")));
    EXPECT_EQ(ReadFileBytes(Path("game.jsw")), before);
    // A single directory entry shows that the failed save left no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    TJigsawFile back;
    back.LoadFromFile(Path("game.jsw"));
    EXPECT_EQ(back.Records.size(), 4u);
    EXPECT_THROW(back.LoadFromFile(Path("none.jsw")), EJigsawFileError);
    // A directory given as the path has to fail with the same error type as a missing file.
    EXPECT_THROW(back.LoadFromFile(dir.string()), EJigsawFileError);
}

TEST(PieceRecords, BlocksDecodeOnlyWhatTheyHold) {
    const TPieces pieces = Grid(3, 1);
    TJigsawArrayData records;
    for (const auto& p : pieces[0])
        records.push_back(RecordFromPiece(p));
    const auto block = EncodePieceRecords(records);
    ASSERT_EQ(block.size(), 120u);
    EXPECT_EQ(DecodePieceRecords(block.data(), block.size(), 3), records);
    // Asking for fewer records than the block holds is allowed and gives the leading ones; 4 would
    // need 160 bytes of the 120.
    EXPECT_EQ(DecodePieceRecords(block.data(), block.size(), 2).size(), 2u);
    EXPECT_THROW(DecodePieceRecords(block.data(), block.size(), 4), EJigsawFileError);
    EXPECT_THROW(DecodePieceRecords(block.data(), block.size(), -1), EJigsawFileError);
}

TEST(SavedGame, StoredGameOfAPackageGivesTheRecords) {
    const TPieces pieces = Grid(3, 2);
    TJigsawArrayData records;
    for (const auto& row : pieces)
        for (const auto& p : row)
            records.push_back(RecordFromPiece(p));
    TMemoryStream data(EncodePieceRecords(records));
    TJigsawFile file;
    file.AssignStoredGame(3, 2, data, 4.0f);
    EXPECT_EQ(file.ColCount, 3);
    EXPECT_EQ(file.RowCount, 2);
    EXPECT_EQ(file.PieceScale, 4.0f);
    EXPECT_EQ(file.Records, records);
    EXPECT_THROW(file.AssignStoredGame(4, 2, data, 4.0f), EJigsawFileError);
    // -3 * -2 is 6, exactly the number of records held, so the signs have to be checked apart from
    // the product.
    EXPECT_THROW(file.AssignStoredGame(-3, -2, data, 4.0f), EJigsawFileError);
}

} // namespace
