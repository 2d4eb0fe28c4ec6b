/*
 * Runs the life of a photo puzzle folder against real files: creating, listing, removing and
 * restarting, plus the scaling of thumbnails. The fixture encodes one small picture and keeps its
 * bytes; Create makes puzzles of it, and the tests then read the result back from disk with
 * ReadPhotoLibrary or LoadPhotoPuzzle. The kept bytes also prove that the user's own picture is
 * unchanged after a removal.
 */
#include "game/PhotoLibrary.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "game/PhotoCutCache.h"
#include "game/PhotoTestSupport.h"
#include "platform/JpegCodec.h"
#include "platform/Sha256.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

class TPhotoLibraryFiles : public TPhotoFolderTest {
protected:
    void SetUp() override {
        TPhotoFolderTest::SetUp();
        // Just the path is set. The folder must not exist yet, because one test lists it while
        // missing and another puts a plain file in its place; creating the first puzzle has to
        // make it.
        Puzzles = Path("share/velmora-jigsaw/puzzles");
        fs::create_directories(Path("Pictures"));
        // The size equals the working size used in Create. The colours stay within a byte: at most
        // 63 * 4 = 252 and 47 * 5 = 235.
        TBitmap32 picture(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                picture.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t(y * 5), 90));
        PictureBytes = EncodeJpeg(picture);
        Picture = Path("Pictures/harbour.jpg");
        WriteFileAtomically(Picture, PictureBytes.data(), PictureBytes.size());
    }

    // A puzzle of the picture last played at lastPlayed.
    std::string Create(int64_t lastPlayed, bool copyIn = true, const std::string& picture = "") {
        TPhotoPuzzle settings;
        settings.WorkingWidth = 64;
        settings.WorkingHeight = 48;
        // 12 pieces, the number the listing test has to give Pieces when it adds progress.
        settings.Grid = {4, 3};
        settings.Seed = 99;
        settings.Created = settings.LastPlayed = lastPlayed;
        return CreatePhotoPuzzle(Puzzles, picture.empty() ? Picture : picture, settings, copyIn);
    }

    std::string Puzzles, Picture;
    std::vector<uint8_t> PictureBytes;
};

TEST_F(TPhotoLibraryFiles, CreateCopiesThePictureInAndNamesFoldersAfterIt) {
    const std::string first = Create(100);
    EXPECT_EQ(fs::path(first).filename(), "harbour");
    // The same picture again: the name is taken, so a number is added instead of touching the
    // first puzzle.
    EXPECT_EQ(fs::path(Create(100)).filename(), "harbour-2");
    const TPhotoPuzzle p = LoadPhotoPuzzle(first + "/" + kPhotoSaveName);
    EXPECT_EQ(p.PictureSource, Picture);
    EXPECT_EQ(p.PictureCopy, "picture.jpg");
    EXPECT_EQ(ReadFileBytes(first + "/picture.jpg"), PictureBytes);
    EXPECT_EQ(p.PictureBytes, PictureBytes.size());
    EXPECT_EQ(p.PictureHash, Sha256OfFile(Picture));
    // A new puzzle has no pieces yet; they are dealt when it is opened. Its board starts at the
    // working width of 64 with the view on the middle, 64 / 2 = 32.
    EXPECT_TRUE(p.Pieces.empty());
    EXPECT_EQ(p.BoardWidth, 64);
    EXPECT_EQ(p.ViewX, 32);

    fs::copy_file(Picture, Path("Pictures/My Photo (1).JPG"));
    const std::string odd = Create(100, false, Path("Pictures/My Photo (1).JPG"));
    // The extension goes, and each run of spaces and brackets becomes one hyphen, with none left
    // at the end.
    EXPECT_EQ(fs::path(odd).filename(), "My-Photo-1");
    EXPECT_EQ(LoadPhotoPuzzle(odd + "/" + kPhotoSaveName).PictureCopy, ""); // referenced only
    // The single entry is the save itself, as no copy of the picture was asked for.
    EXPECT_EQ(std::distance(fs::directory_iterator(odd), fs::directory_iterator()), 1);
}

TEST_F(TPhotoLibraryFiles, CreateFromAMissingPictureLeavesNothingBehind) {
    // One good puzzle first, so that the listing below shows it alone survives the failed attempt.
    Create(100);
    try {
        Create(100, true, Path("Pictures/gone.jpg"));
        ADD_FAILURE() << "made a puzzle of a missing picture";
    } catch (const EPhotoSaveError& e) {
        EXPECT_EQ(std::string(e.what()), Path("Pictures/gone.jpg") + ": the picture cannot be read");
    }
    const TPhotoLibrary library = ReadPhotoLibrary(Puzzles);
    EXPECT_EQ(library.Entries.size(), 1u);
    // A folder left without a save would turn up here as a problem, as "empty" does in the listing
    // test.
    EXPECT_TRUE(library.Problems.empty());
    EXPECT_FALSE(fs::exists(Puzzles + "/gone"));
}

TEST_F(TPhotoLibraryFiles, ListsByLastPlayedAndReportsBadEntriesByName) {
    // Created in the order 1000, 3000, 2000, so neither the order of creation nor that of the
    // folder names gives the expected list by accident.
    const std::string older = Create(1000);
    const std::string newest = Create(3000);
    const std::string middle = Create(2000, false);
    fs::create_directory(Puzzles + "/broken");
    // The 16 bytes are the 15 written out and the closing zero. They begin like a save, so the
    // entry is reported as damaged and not as some other kind of file.
    WriteFileAtomically(Puzzles + "/broken/" + kPhotoSaveName, "VJPZ\1\0\30\0garbage", 16);
    fs::create_directory(Puzzles + "/empty");
    // Neither the hidden folder nor the loose file may count, as an entry or as a problem.
    fs::create_directory(Puzzles + "/.hidden");
    WriteFileAtomically(Puzzles + "/stray.txt", "x", 1);

    // progress of one of them: 5 of 12 joined
    TPhotoPuzzle p = LoadPhotoPuzzle(middle + "/" + kPhotoSaveName);
    p.Pieces.resize(12);
    // Pieces 0 to 4 share group 0 and the others are each alone in their own group, so JoinedCount
    // is 5.
    for (int i = 0; i < 12; ++i)
        p.Pieces[size_t(i)].Group = i < 5 ? 0 : i;
    p.PlayedMs = 61000;
    SavePhotoPuzzle(middle + "/" + kPhotoSaveName, p);

    const TPhotoLibrary library = ReadPhotoLibrary(Puzzles);
    ASSERT_EQ(library.Entries.size(), 3u);
    EXPECT_EQ(library.Entries[0].Folder, newest);
    EXPECT_EQ(library.Entries[1].Folder, middle);
    EXPECT_EQ(library.Entries[2].Folder, older);
    EXPECT_EQ(library.Entries[1].PieceCount(), 12);
    EXPECT_EQ(library.Entries[1].JoinedCount(), 5);
    EXPECT_EQ(library.Entries[1].Puzzle.PlayedMs, 61000u);
    EXPECT_EQ(library.Entries[0].JoinedCount(), 0);

    ASSERT_EQ(library.Problems.size(), 2u);
    EXPECT_EQ(library.Problems[0].Name, "broken");
    EXPECT_NE(
        library.Problems[0].Message.find(Puzzles + "/broken/" + kPhotoSaveName + ": the save is damaged"),
        std::string::npos);
    EXPECT_EQ(library.Problems[1].Name, "empty");
    EXPECT_EQ(library.Problems[1].Message, Puzzles + "/empty/" + kPhotoSaveName + ": the save is missing");
    EXPECT_EQ(library.Problems[1].Folder, Puzzles + "/empty"); // what the library window removes
}

TEST_F(TPhotoLibraryFiles, AMissingFolderIsEmptyAndAnUnreadableOneIsOneProblem) {
    const TPhotoLibrary none = ReadPhotoLibrary(Puzzles);
    EXPECT_TRUE(none.Entries.empty());
    EXPECT_TRUE(none.Problems.empty());

    // The parent is real but a file stands where the puzzles folder belongs, so reading fails for
    // another reason than absence.
    fs::create_directories(fs::path(Puzzles).parent_path());
    WriteFileAtomically(Puzzles, "not a folder", 12);
    const TPhotoLibrary bad = ReadPhotoLibrary(Puzzles);
    EXPECT_TRUE(bad.Entries.empty());
    ASSERT_EQ(bad.Problems.size(), 1u);
    EXPECT_EQ(bad.Problems[0].Name, "puzzles");
    EXPECT_EQ(bad.Problems[0].Folder, ""); // never offered for removal
    EXPECT_NE(bad.Problems[0].Message.find(Puzzles + ": the puzzles folder cannot be read"),
              std::string::npos);
}

TEST_F(TPhotoLibraryFiles, RemoveTakesOurFilesAndNeverTheUsersPicture) {
    const std::string copied = Create(1);
    const std::string referenced = Create(2, false);
    RemovePhotoPuzzle(copied);
    RemovePhotoPuzzle(referenced);
    EXPECT_FALSE(fs::exists(copied));
    EXPECT_FALSE(fs::exists(referenced));
    EXPECT_EQ(ReadFileBytes(Picture), PictureBytes);

    // damaged, with a copy, the cut's cache, the leftovers of an interrupted
    // save and cache write and a file of someone else's: ours go, the other
    // file and so the folder stay
    const std::string damaged = Create(3);
    WriteFileAtomically(damaged + "/" + kPhotoSaveName, "damaged", 7);
    const std::string ours[] = {kPhotoSaveName, std::string(kPhotoSaveName) + ".a1B2c3", kPhotoCutCacheName,
                                std::string(kPhotoCutCacheName) + ".x9Y8z7", "picture.jpg"};
    // This overwrites the save as well, so removal cannot learn the name of the picture copy from
    // it and has to recognise the files by their names.
    for (const std::string& name : ours)
        WriteFileAtomically(damaged + "/" + name, "half", 4);
    WriteFileAtomically(damaged + "/notes.txt", "mine", 4);
    RemovePhotoPuzzle(damaged);
    for (const std::string& name : ours)
        EXPECT_FALSE(fs::exists(damaged + "/" + name)) << name;
    EXPECT_TRUE(fs::exists(damaged + "/notes.txt"));
    EXPECT_EQ(ReadFileBytes(Picture), PictureBytes);
}

TEST_F(TPhotoLibraryFiles, RestartKeepsThePuzzleAndForgetsTheGame) {
    const std::string dir = Create(5);
    const std::string save = dir + "/" + kPhotoSaveName;
    // The sample brings pieces, history and a view of its own, which the restart has to drop.
    // PictureCopy is set to the file Create really put in the folder.
    TPhotoPuzzle played = SamplePhotoPuzzle();
    played.PictureCopy = "picture.jpg";
    played.Finished = true;
    SavePhotoPuzzle(save, played);

    RestartPhotoPuzzle(dir);
    const TPhotoPuzzle again = LoadPhotoPuzzle(save);
    EXPECT_TRUE(again.Pieces.empty());
    EXPECT_EQ(again.PlayedMs, 0u);
    EXPECT_FALSE(again.Finished);
    EXPECT_EQ(again.BoardWidth, played.WorkingWidth);
    EXPECT_EQ(again.Zoom, 1);
    EXPECT_EQ(again.Seed, played.Seed);
    EXPECT_EQ(again.Grid, played.Grid);
    EXPECT_EQ(again.RotationOn, played.RotationOn);
    EXPECT_EQ(again.PictureHash, played.PictureHash);
    EXPECT_EQ(again.LastPlayed, played.LastPlayed);
    EXPECT_TRUE(fs::exists(dir + "/picture.jpg"));

    EXPECT_THROW(RestartPhotoPuzzle(Path("nowhere")), EPhotoSaveError);
}

TEST(PhotoThumbnail, FitsTheBoxKeepingAspectAndColour) {
    const struct {
        int W, H, ExpectW, ExpectH;
    } cases[] = {{1200, 400, 240, 80}, {400, 1200, 53, 160}, {100, 50, 100, 50}, {6000, 4000, 240, 160}};
    // The box is 240 x 160 and the smaller of the two scales wins: 400 x 1200 gets 160 / 1200,
    // which makes 53 x 160. A picture already inside the box, such as 100 x 50, is not enlarged.
    for (const auto& c : cases) {
        TBitmap32 picture(c.W, c.H);
        picture.Clear(Color32(10, 200, 30));
        const TBitmap32 thumb = MakePhotoThumbnail(picture);
        EXPECT_EQ(thumb.Width(), c.ExpectW);
        EXPECT_EQ(thumb.Height(), c.ExpectH);
        // Taken from the last row, where scaling that mixes in pixels from beyond the edge would
        // show as a changed colour.
        EXPECT_EQ(thumb.Pixel(thumb.Width() / 2, thumb.Height() - 1), Color32(10, 200, 30));
    }
    EXPECT_EQ(MakePhotoThumbnail(TBitmap32()).Width(), 0);
}

} // namespace
