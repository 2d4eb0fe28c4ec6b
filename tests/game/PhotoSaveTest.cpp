/*
 * Checks the photo puzzle save from bytes to disk: round trips, refusal of damaged or out-of-range
 * data, older formats, the size limit on history, file errors, the timing of saves and the folder
 * they go to. Most tests start from a shared sample puzzle, change one thing, and pass it through
 * EncodePhotoPuzzle and DecodePhotoPuzzle or through SavePhotoPuzzle and LoadPhotoPuzzle. Encoding
 * does not refuse bad values, whereas decoding and saving do, which lets the range test feed the
 * same fault to both.
 */
#include "game/PhotoSave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "fakes/ScopedEnv.h"
#include "game/PhotoTestSupport.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

using TPhotoSaveFiles = TPhotoFolderTest;

// The text returned when nothing is thrown contains none of the expected messages, so a save
// accepted by mistake fails the caller's search.
std::string DecodeError(const std::vector<uint8_t>& bytes) {
    try {
        DecodePhotoPuzzle(bytes.data(), bytes.size());
    } catch (const EPhotoSaveError& e) {
        return e.what();
    }
    return "(read without error)";
}

TEST_F(TPhotoSaveFiles, RoundTripKeepsEveryFieldAndLeavesNoTemporaryFile) {
    // Trays and stacking are added because the plain sample has neither, and a field left empty
    // would prove nothing about its round trip.
    TPhotoPuzzle saved = SampleWithTrays();
    StackSamplePieces(saved);
    SavePhotoPuzzle(Path("puzzle.vjpz"), saved);
    ExpectSamePuzzle(LoadPhotoPuzzle(Path("puzzle.vjpz")), saved);
    EXPECT_EQ(LoadPhotoPuzzle(Path("puzzle.vjpz")).JoinedCount(), 6);

    // saved again over itself: still one file, the new state in it
    TPhotoPuzzle later = saved;
    later.Pieces.clear(); // restarted: pieces dealt anew on opening, no history
    later.Stacking.clear();
    later.History = {};
    later.Trays = {};
    later.Thumbnail.Delete();
    later.Finished = true;
    later.RotationOn = false;
    SavePhotoPuzzle(Path("puzzle.vjpz"), later);
    ExpectSamePuzzle(LoadPhotoPuzzle(Path("puzzle.vjpz")), later);
    // A single entry in the folder means the temporary file of the second write is gone too.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir), fs::directory_iterator()), 1);
}

TEST(PhotoSave, DamagedBytesAreRefusedWithAClearMessage) {
    // The cases rely on the layout: byte 0 is in the signature, byte 4 in the format number, byte
    // 15 in the body size and byte 16 in the checksum, with the body after the first 24 bytes. A
    // change of layout has to move these offsets along.
    const std::vector<uint8_t> good = EncodePhotoPuzzle(SamplePhotoPuzzle());
    const struct {
        const char* Name;
        std::function<void(std::vector<uint8_t>&)> Damage;
        const char* Message;
    } cases[] = {
        {"empty", [](auto& b) { b.clear(); }, "not a Velmora Jigsaw photo puzzle save"},
        {"other file", [](auto& b) { b[0] = 'P'; }, "not a Velmora Jigsaw photo puzzle save"},
        {"newer", [](auto& b) { b[4] = 5; }, "newer version of Velmora Jigsaw (format 5)"},
        {"header only", [](auto& b) { b.resize(24); }, "damaged (it ends early or has bytes added)"},
        {"cut short", [](auto& b) { b.pop_back(); }, "damaged (it ends early or has bytes added)"},
        {"bytes added", [](auto& b) { b.push_back(0); }, "damaged (it ends early or has bytes added)"},
        {"flipped bit", [](auto& b) { b[b.size() / 2] ^= 0x10; }, "damaged"},
        {"wrong checksum", [](auto& b) { b[16] ^= 1; }, "damaged (checksum)"},
        {"huge body", [](auto& b) { b[15] = 0x7f; }, "damaged (body size)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh copy for each case, so one damage does not hide the next.
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        EXPECT_NE(DecodeError(bytes).find(c.Message), std::string::npos) << DecodeError(bytes);
    }
}

TEST(PhotoSave, FieldsOutOfRangeAreRefusedByReaderAndWriter) {
    const struct {
        const char* Name;
        std::function<void(TPhotoPuzzle&)> Change;
        const char* Message;
    } cases[] = {
        {"copy leaves its folder", [](auto& p) { p.PictureCopy = "../picture.jpg"; }, "picture copy name"},
        {"no picture", [](auto& p) { p.PictureSource = p.PictureCopy = ""; }, "no picture"},
        {"one row",
         [](auto& p) {
             // 24 x 1 still makes the sample's 24 pieces, so the piece count agrees and the single
             // row is what gets refused.
             p.Grid = {24, 1};
         },
         "grid"},
        {"above the cap",
         [](auto& p) {
             // 101 * 100 = 10,100 pieces, above the cap of 10,000.
             p.Grid = {101, 100};
         },
         "grid"},
        {"board below the picture", [](auto& p) { p.BoardWidth = 599; }, "board size"},
        {"zoom not a number", [](auto& p) { p.Zoom = std::nan(""); }, "view"},
        {"zoom 0", [](auto& p) { p.Zoom = 0; }, "view"},
        {"view far off", [](auto& p) { p.ViewX = 1e12; }, "view"},
        {"pieces of another grid", [](auto& p) { p.Pieces.pop_back(); }, "piece count"},
        {"piece far off", [](auto& p) { p.Pieces[3].X = kMaxPhotoBoardCoordinate + 1; }, "piece position"},
        {"fifth quarter turn", [](auto& p) { p.Pieces[3].Rotation = 4; }, "piece rotation"},
        {"turned with rotation off", [](auto& p) { p.RotationOn = false; }, "piece rotation"},
        {"group of no piece", [](auto& p) { p.Pieces[3].Group = 24; }, "piece group"},
        {"group not named by a member", [](auto& p) { p.Pieces[5].Group = 7; }, "piece group"},
        {"thumbnail too wide", [](auto& p) { p.Thumbnail.SetSize(257, 2); }, "thumbnail size"},
        {"date before 1970", [](auto& p) { p.Created = -1; }, "dates"},
        {"a piece stacked twice",
         [](auto& p) {
             // The sample has no stacking, so it is filled first. Copying one entry over another
             // keeps the count right while one piece appears twice and another not at all.
             StackSamplePieces(p);
             p.Stacking[3] = p.Stacking[4];
         },
         "stacking"},
        {"stacking of another count",
         [](auto& p) {
             StackSamplePieces(p);
             p.Stacking.pop_back();
         },
         "stacking"},
        {"history of no piece", [](auto& p) { p.History.Undo[0].Changes[0].Index = 24; }, "history piece"},
        {"history out of order",
         [](auto& p) { std::swap(p.History.Undo[1].Changes[0], p.History.Undo[1].Changes[1]); },
         "history piece"},
        {"history turned with rotation off",
         [](auto& p) {
             // The pieces are turned back first, otherwise their own rotation would be refused and
             // the turned states in the history never looked at.
             for (auto& s : p.Pieces)
                 s.Rotation = 0;
             p.RotationOn = false;
         },
         "history state"},
        {"history step of nothing", [](auto& p) { p.History.Redo[0].Changes.clear(); }, "empty history step"},
        {"tray 0", [](auto& p) { p.Trays[0].Id = 0; }, "tray number"},
        {"tray 32", [](auto& p) { p.Trays[0].Id = 32; }, "tray number"},
        {"tray twice", [](auto& p) { p.Trays[0].Id = 31; }, "tray number"},
        {"blank tray name", [](auto& p) { p.Trays[0].Name = " "; }, "tray name"},
        {"tray name too long", [](auto& p) { p.Trays[0].Name.assign(65, 'x'); }, "tray name"},
        {"piece in no tray there is", [](auto& p) { p.Pieces[3].Tray = 5; }, "piece tray"},
        {"history over its bytes",
         [](auto& p) {
             // The division rounds down, so one step more is just over the limit: with 100 bytes
             // allowed and steps of 30, 100 / 30 + 1 = 4 steps take 120.
             p.History.Undo.assign(kMaxPhotoHistoryBytes / SavedSize(p.History.Undo[0]) + 1,
                                   p.History.Undo[0]);
         },
         "history size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPhotoPuzzle p = SampleWithTrays();
        c.Change(p);
        EXPECT_NE(DecodeError(EncodePhotoPuzzle(p)).find(c.Message), std::string::npos)
            << DecodeError(EncodePhotoPuzzle(p));
        // The writer must refuse the same puzzle before it touches the disk, so no file may
        // appear, not even a partial one.
        EXPECT_THROW(SavePhotoPuzzle((fs::temp_directory_path() / "velmora-never-written").string(), p),
                     EPhotoSaveError);
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "velmora-never-written"));
    }
}

TEST(PhotoSave, ReadsFormat2WithoutStacking) {
    // written by the writer of format 2
    const TPhotoPuzzle old = LoadPhotoPuzzle(VELMORA_TEST_DATA "/photo-save/format2.vjpz");
    // The plain sample has history but no stacking or trays, which is what a format 2 save can
    // hold, so it is expected unchanged.
    ExpectSamePuzzle(old, SamplePhotoPuzzle());
}

TEST(PhotoSave, ReadsFormat1WithoutHistory) {
    // written by the first version of the writer
    const TPhotoPuzzle old = LoadPhotoPuzzle(VELMORA_TEST_DATA "/photo-save/format1.vjpz");
    TPhotoPuzzle expected = SamplePhotoPuzzle();
    // Format 1 has no history, so it has to come back empty rather than fail the load.
    expected.History = {};
    ExpectSamePuzzle(old, expected);
}

TEST(PhotoSave, ReadsFormat3WithoutTrays) {
    // written by the writer of format 3 (stacking and history, no trays)
    TPhotoPuzzle expected = SamplePhotoPuzzle();
    // Stacking is added to the expectation but no trays: a save from before trays reads as having
    // none.
    StackSamplePieces(expected);
    ExpectSamePuzzle(LoadPhotoPuzzle(VELMORA_TEST_DATA "/photo-save/format3.vjpz"), expected);
}

TEST(PhotoSave, HistoryIsKeptWithinItsBytesAndA10000PieceSaveStaysBelow1MB) {
    TPhotoPuzzle p = SamplePhotoPuzzle();
    p.WorkingWidth = 6000;
    p.WorkingHeight = 4000;
    // 125 * 80 = 10,000 pieces, the most a grid may have.
    p.Grid = {125, 80};
    p.BoardWidth = 12000;
    p.BoardHeight = 8000;
    p.Pieces.resize(10000);
    // The factor 7919 shares no divisor with 12000, so all pieces get different X values. The
    // largest product, 9999 * 104729, is about 1.05 billion and still fits a 32-bit int.
    for (int i = 0; i < 10000; ++i)
        p.Pieces[size_t(i)] = TPhotoPieceState{(i * 7919) % 12000, (i * 104729) % 8000, uint8_t(i % 4), i};
    p.Thumbnail.SetSize(kMaxPhotoThumbnailSide, kMaxPhotoThumbnailSide);
    // far more history than a save keeps: steps of scattered pieces
    TPuzzleHistory history;
    TPieceStates states(10000);
    for (int step = 0; step < 400; ++step) {
        TPieceStates next = states;
        // Within a step the indices are 97 apart and span less than 10,000, so 100 different
        // pieces are touched each time, 40,000 changes over the 400 steps.
        for (int k = 0; k < 100; ++k) {
            TPieceState& s = next[size_t((step * 131 + k * 97) % 10000)];
            s = TPieceState{(step * 37 + k * 11) % 12000, (step * 53 + k * 13) % 8000, uint8_t(k % 4),
                            k % 2 == 0};
        }
        history.Record(states, next, false, false);
        states = next;
    }
    // The trimming happens here, on the way into the puzzle. The bounds below check that it drops
    // old steps without throwing most of the allowance away.
    StoreHistory(history, p);
    EXPECT_GT(p.History.Undo.size(), 100u);
    EXPECT_LT(p.History.Undo.size(), 400u); // the oldest dropped
    const std::vector<uint8_t> bytes = EncodePhotoPuzzle(p);
    // 1 << 20 is 1,048,576 bytes, and the limit holds with the piece count, history and thumbnail
    // side all at their largest.
    EXPECT_LE(bytes.size(), size_t(1) << 20);
    const TPhotoPuzzle back = DecodePhotoPuzzle(bytes.data(), bytes.size());
    EXPECT_EQ(back.History, p.History);
    TPuzzleHistory resumed;
    RestoreHistory(back, resumed);
    // Restoring must not trim again: as many steps can be undone as the save kept.
    EXPECT_EQ(resumed.UndoCount(), p.History.Undo.size());
}

TEST_F(TPhotoSaveFiles, FileErrorsNameTheFileAndKeepTheLastGoodSave) {
    const std::string save = Path("puzzle.vjpz");
    const auto loadError = [&](const std::string& file) -> std::string {
        try {
            LoadPhotoPuzzle(file);
        } catch (const EPhotoSaveError& e) {
            return e.what();
        }
        return "(loaded)";
    };
    EXPECT_EQ(loadError(save), save + ": the save is missing");
    EXPECT_EQ(loadError(Dir.string()), Dir.string() + ": not a file");

    // a file of zeros larger than any save: refused before it is decoded
    WriteFileAtomically(save, "", 0);
    // The file is over the size limit, yet the message is about its kind: the signature is judged
    // before the size.
    fs::resize_file(save, kMaxPhotoSaveBytes + 10);
    EXPECT_EQ(loadError(save), save + ": not a Velmora Jigsaw photo puzzle save");

    const TPhotoPuzzle good = SamplePhotoPuzzle();
    SavePhotoPuzzle(save, good);
    std::vector<uint8_t> bytes = ReadFileBytes(save);
    // Here the start is that of a good save and zeros follow, so the signature passes and the size
    // is what gets refused.
    bytes.resize(bytes.size() + kMaxPhotoSaveBytes);
    WriteFileAtomically(Path("big.vjpz"), bytes.data(), bytes.size());
    EXPECT_EQ(loadError(Path("big.vjpz")), Path("big.vjpz") + ": too large for a photo puzzle save");

    // a save that cannot be written leaves the last good one as it was
    TPhotoPuzzle bad = good;
    bad.Pieces[0].Rotation = 9;
    EXPECT_THROW(SavePhotoPuzzle(save, bad), EPhotoSaveError);
    fs::create_directory(Path("sub"));
    // A plain file stands where a folder is needed, so the path below it cannot be created.
    WriteFileAtomically(Path("sub/file"), "x", 1);
    try {
        SavePhotoPuzzle(Path("sub/file/puzzle.vjpz"), good);
        ADD_FAILURE() << "saved below a file";
    } catch (const EPhotoSaveError& e) {
        EXPECT_NE(
            std::string(e.what()).find(Path("sub/file/puzzle.vjpz") + ": the puzzle could not be saved"),
            std::string::npos);
    }
    // Neither the refused puzzle nor the failed write may have altered the save made above.
    ExpectSamePuzzle(LoadPhotoPuzzle(save), good);
}

TEST(PhotoSave, ScheduleSavesAtOnceThenAtMostOnceASecond) {
    TPhotoSaveSchedule s;
    // Without a change nothing is due at any time, and -1 stands for no time at all.
    EXPECT_FALSE(s.Due(0));
    EXPECT_EQ(s.DueAt(), -1);
    s.Changed();
    EXPECT_TRUE(s.Due(0)); // the first change: at once
    EXPECT_EQ(s.DueAt(), 0);
    // The interval counts from the time given here: 100 + 1000 = 1100, however many changes
    // follow.
    s.Saved(100);
    s.Changed(); // moves go on: held back to a second after the last save
    s.Changed();
    EXPECT_FALSE(s.Due(1099));
    EXPECT_EQ(s.DueAt(), 1100);
    EXPECT_TRUE(s.Pending()); // what an exit or SIGTERM writes regardless
    EXPECT_TRUE(s.Due(1100));
    s.Saved(1100);
    EXPECT_FALSE(s.Pending());
    // Time alone does not make a save due; there has to be a change since the last one.
    EXPECT_FALSE(s.Due(9000));
    // The last save was at 1100, so the wait ended at 2100 and a change at 9000 need not be held
    // back.
    s.Changed(); // after a quiet spell: at once again
    EXPECT_TRUE(s.Due(9000));
}

TEST(PhotoSave, FolderFollowsXdgDataHome) {
    const TScopedEnv home("HOME", "/home/someone");
    {
        // The value ends in a slash, which must not show up doubled in the path.
        const TScopedEnv xdg("XDG_DATA_HOME", "/data/here/");
        EXPECT_EQ(PhotoPuzzlesFolder(), "/data/here/velmora-jigsaw/puzzles");
    }
    {
        const TScopedEnv xdg("XDG_DATA_HOME", "relative/path"); // not absolute: ignored
        EXPECT_EQ(PhotoPuzzlesFolder(), "/home/someone/.local/share/velmora-jigsaw/puzzles");
    }
    const TScopedEnv xdg("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(PhotoPuzzlesFolder(), "/home/someone/.local/share/velmora-jigsaw/puzzles");
}

} // namespace
