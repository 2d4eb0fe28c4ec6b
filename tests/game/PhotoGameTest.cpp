// Photo puzzles in the game flow without a window system: pictures and
// saves are real files in a scratch folder, the dialogs answer by script,
// the window records what it is asked, timers and the clock move by hand.
#include "game/PhotoGame.h"

#include "game/PhotoCutCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fakes/FakeDialogs.h"
#include "fakes/FakeGameWindow.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"
#include "fakes/ForgedPictures.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TestTemplates.h"
#include "game/GameFlow.h"
#include "game/PhotoCutCache.h"
#include "game/PhotoLibrary.h"
#include "package/PackageSource.h"
#include "platform/PngWebpCodec.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder of its own and one fake of each kind, and drives a real
// TGameFlow through them. Tests queue the dialogs' answers first, call Start, move time with
// Elapse, and then look at the board, the window's title or the save on disk.
class PhotoGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so tests run side by side in
        // separate processes do not share files. Removing the folder first clears what a
        // broken-off run with the same name may have left.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Dir = fs::temp_directory_path() /
              ("velmora-photogame-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir / "documents");
        // Both variables have to point into the scratch folder before Start runs: Puzzles()
        // expects the program to put its saves under XDG_DATA_HOME.
        Documents = std::make_unique<TScopedEnv>("XDG_DOCUMENTS_DIR", (Dir / "documents").string());
        Data = std::make_unique<TScopedEnv>("XDG_DATA_HOME", (Dir / "data").string());
    }
    void TearDown() override {
        // The flow goes first because closing it can still write a save; removing the folder
        // before that could bring files back. The error code overload keeps a failed removal from
        // throwing out of the teardown.
        Flow.reset();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    std::string Puzzles() const { return (Dir / "data" / "velmora-jigsaw" / "puzzles").string(); }

    // A PNG picture of the given size with some detail.
    std::string WritePicture(const std::string& name, int w, int h, int seed = 1) {
        // The bytes are PNG whatever extension the name carries, so a test may ask for a .jpg name
        // and still get a readable picture.
        const std::vector<uint8_t> png = EncodePng(FlowTestPicture(w, h, seed));
        const std::string path = (Dir / name).string();
        WriteFileAtomically(path, png.data(), png.size());
        return path;
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = (Dir / name).string();
        WriteFileAtomically(path, bytes.data(), bytes.size());
        return path;
    }

    // A look package of our own: its title, a menu and a sound setting.
    std::string WriteLook() {
        TJigsawProject2 p;
        // The title given here is what tests look for in the flow's AppTitle, to tell this package
        // from the plain look.
        MakeFlowTestProject(p, WriteSmallTemplateLibrary(Dir), 0, "Photo Look");
        const std::string path = (Dir / "look.jsp").string();
        TMemoryStream out;
        p.SaveToStream(out);
        WriteFileAtomically(path, out.Memory(), size_t(out.Size()));
        return path;
    }

    // The flow started as the player is with these arguments.
    void Start(std::vector<std::string> args, const std::string& look = "") {
        // An earlier flow is closed before the new one is built, so what it writes on closing is
        // on disk when the next one reads the library. A second Start in one test therefore acts
        // like closing the program and opening it again.
        Flow.reset();
        TStartOptions options(RunningExecutableLink, std::move(args));
        std::string error;
        // A fatal assertion in a helper returns from the helper only, and the test goes on. Flow
        // is then still null and Board(), Running() and Game() give null or false, which is why
        // tests assert Board() right after Start.
        ASSERT_TRUE(ParsePhotoArguments(options.Args, options.Photo, error)) << error;
        // Without a look the path names a file that is not there, so the flow falls back to its
        // plain look. This has to be set before the options are moved into the flow.
        options.Photo.Look = look.empty() ? (Dir / "no-look.jsp").string() : look;
        Flow = std::make_unique<TGameFlow>(Window, &Dialogs, std::move(options));
        Window.Flow = Flow.get();
        Flow->FormCreate();
        // Work the flow posted while it was created runs here, so a test sees the state after it
        // and not one halfway.
        Window.RunPosted();
    }

    // Null stands for "nothing in play": no flow, no game, or a game without a board. Tests use it
    // both to guard later lines and to check that a refused picture left nothing open.
    TQXJigsawBoard* Board() { return Flow && Flow->GameApp ? Flow->GameApp->Board() : nullptr; }
    bool Running() { return Flow && Flow->GameApp && Flow->GameApp->State() == gsRunning; }
    TPhotoGame* Game() { return Flow && Flow->Photo() ? Flow->Photo()->Game() : nullptr; }

    // Lets ms of time pass in steps of 10 ms: the clock, the timers, the
    // board's animation and what the window was asked to run later.
    void Elapse(int ms) {
        // Time moves in whole steps: Elapse(1000) makes 100 of them, and a number that is not a
        // multiple of 10 is rounded up. The clock goes forward before the timers fire, so their
        // handlers read the new time.
        for (int t = 0; t < ms; t += 10) {
            Fakes.Clock.Now += 10;
            Fakes.WindowTimers.ElapseAll(10);
            // The board is looked up anew in each step, since a timer or a posted call may have
            // closed it or put another in its place.
            if (TQXJigsawBoard* board = Board()) {
                TQXThreadTimer& animation = board->AnimationTimer();
                // The handler is called by hand once a step while the timer is enabled, whatever
                // interval it was given, so animations advance with the fake time alone.
                if (animation.Enabled() && animation.OnTimer) animation.OnTimer(&animation);
            }
            Window.RunPosted();
        }
    }

    // A piece moved by the player, as the board reports it.
    void MovePiece(int col, int row, int x, int y) {
        // The fields are set directly, without a drag, so nothing would notice the move by itself.
        // The OnPuzzleChanged call at the end is what tells the game that there is something to
        // save.
        TPiece& p = Board()->Piece(col, row);
        p.X = x;
        p.Y = y;
        Board()->OnPuzzleChanged(Board());
    }
    // Piece (1, 0) joined to piece (0, 0) where it belongs beside it.
    void JoinFirstTwo() {
        TQXJigsawBoard& board = *Board();
        TPiece& a = board.Piece(0, 0);
        TPiece& b = board.Piece(1, 0);
        b.Rotation = a.Rotation = 0;
        const TRotatedOffset oa = board.RotatedOffset(0, 0), ob = board.RotatedOffset(0, 1);
        // The second piece goes to the first one's place plus the difference of their offsets,
        // which is their distance in the whole picture. If the offsets were 0 and 50 and the first
        // piece lay at X 120, the second would go to 170.
        b.X = a.X + ob.OX - oa.OX;
        b.Y = a.Y + ob.OY - oa.OY;
        a.Joined = b.Joined = true;
        // Checked before the change is reported, so that the title and the save are not told of a
        // join the board itself does not see.
        ASSERT_TRUE(board.IsConnected(a, b));
        board.OnPuzzleChanged(&board);
    }

    // Read from the file at every call and not from the game's memory, so a check on it proves
    // what was written. It needs a puzzle in play, because the path comes from Game().
    TPhotoPuzzle Saved() { return LoadPhotoPuzzle(Game()->SaveFile()); }
    // Counts the entries of the puzzles folder. A folder that was not made yet counts as 0, so
    // tests can ask before the first puzzle is saved.
    size_t PuzzleCount() const {
        std::error_code ec;
        if (!fs::exists(Puzzles(), ec)) return 0;
        return size_t(std::distance(fs::directory_iterator(Puzzles()), fs::directory_iterator()));
    }

    // The order of the fields matters: members are destroyed from the last to the first, so the
    // flow goes before the window and the dialogs it was given and before the fakes it runs on.
    fs::path Dir;
    std::unique_ptr<TScopedEnv> Documents, Data;
    TFakeServices Fakes;
    TFakeMediaDevices Devices;
    TFakeDialogs Dialogs;
    TFakeGameWindow Window;
    std::unique_ptr<TGameFlow> Flow;
};

TEST(PhotoArguments, CommandLinesAreReadAsPhotoPuzzlesOrLeftToPackages) {
    const fs::path dir = fs::temp_directory_path() / ("velmora-photoargs-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The names mislead on purpose: the .dat file holds a real PNG and the .jsp file holds plain
    // text, so a reader that went by the extension would fail the cases below.
    const std::string picture = (dir / "beach.dat").string(), package = (dir / "game.jsp").string();
    const std::vector<uint8_t> png = EncodePng(FlowTestPicture(8, 8, 1));
    WriteFileAtomically(picture, png.data(), png.size());
    const std::string junk = "not a picture";
    WriteFileAtomically(package, junk.data(), junk.size());
    // Pieces 0 means that no count was given, and an empty Rotation that neither switch was. The
    // last four fields are compared only when Ok is true.
    struct Case {
        std::vector<std::string> Args;
        bool Ok;
        std::string Picture;
        int32_t Pieces;
        std::optional<bool> Rotation;
        bool Library;
    };
    // The refusals cover a switch without its value, counts of 3 and 10001, letters after the
    // digits, a count with no picture, two pictures at once, and a picture beside --puzzles.
    const Case cases[] = {
        {{}, true, "", 0, {}, false},
        // known by its content, not its name
        {{picture}, true, picture, 0, {}, false},
        {{package}, true, "", 0, {}, false},
        {{package, "-T"}, true, "", 0, {}, false},
        {{picture, "--pieces", "500"}, true, picture, 500, {}, false},
        {{"--pieces=24", "--no-rotation", picture}, true, picture, 24, false, false},
        {{picture, "--rotation"}, true, picture, 0, true, false},
        // asked for as a picture: the flow names what is wrong with it
        {{package, "--pieces", "24"}, true, package, 24, {}, false},
        {{"--puzzles"}, true, "", 0, {}, true},
        {{"--puzzles", picture}, false, "", 0, {}, false},
        {{picture, "--pieces"}, false, "", 0, {}, false},
        {{picture, "--pieces", "3"}, false, "", 0, {}, false},
        {{picture, "--pieces", "10001"}, false, "", 0, {}, false},
        {{picture, "--pieces", "12x"}, false, "", 0, {}, false},
        {{"--pieces", "24"}, false, "", 0, {}, false},
        {{picture, picture, "--rotation"}, false, "", 0, {}, false},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.Args)
            line += a + " ";
        SCOPED_TRACE(line);
        // Fresh for each case, so nothing read from one command line can make the next one pass.
        TPhotoArguments photo;
        std::string error;
        // Fatal on purpose: with the wrong outcome the fields compared below would mean nothing.
        ASSERT_EQ(ParsePhotoArguments(c.Args, photo, error), c.Ok);
        if (!c.Ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(photo.Picture, c.Picture);
        EXPECT_EQ(photo.Pieces, c.Pieces);
        EXPECT_EQ(photo.Rotation, c.Rotation);
        EXPECT_EQ(photo.Library, c.Library);
    }
    fs::remove_all(dir);
}

TEST_F(PhotoGameTest, APictureOnTheCommandLinePlaysInTheWindowAndIsSavedAtOnce) {
    const std::string picture = WritePicture("harbour.png", 300, 200);
    Start({picture, "--pieces", "24"}, WriteLook());
    ASSERT_TRUE(Board());
    EXPECT_TRUE(Running());
    EXPECT_TRUE(Window.Shown);
    // At 24 pieces a 300 by 200 picture gives 6 columns and 4 rows, cells of 50 by 50 pixels.
    EXPECT_EQ(Board()->ColCount() * Board()->RowCount(), 24);
    EXPECT_EQ(Window.Title, "harbour - 0 of 24 joined");
    EXPECT_EQ(Flow->AppTitle, "Photo Look");
    EXPECT_EQ(Dialogs.Count("PhotoChoice"), 0);
    EXPECT_GE(Dialogs.Count("Progress"), 1);
    // a board larger than the picture, so that the deal has room
    ASSERT_TRUE(Board()->ViewEnabled());
    // Both sides are 1.6 times the picture's: 300 becomes 480 and 200 becomes 320, so the shape is
    // kept.
    EXPECT_EQ(Board()->BoardWidth(), 480);
    EXPECT_EQ(Board()->BoardHeight(), 320);
    for (const auto& row : Board()->Pieces())
        for (const TPiece& p : row) {
            EXPECT_GE(p.X, 0);
            EXPECT_LE(p.X + p.Width, 480);
            EXPECT_EQ(p.Rotation, 0);
            // the turn it lies in only; the board makes the rest when needed
            EXPECT_FALSE(p.Images[0].empty());
            EXPECT_TRUE(p.Images[2].empty());
            EXPECT_TRUE(p.Shadows[0].empty());
        }
    EXPECT_TRUE(Board()->HasPieceImageMaker());
    // the deal is in the save, with the picture copied beside it
    ASSERT_TRUE(Game());
    // No time has passed since Start, so the file read here was written by starting the puzzle and
    // not by the timed save.
    const TPhotoPuzzle saved = Saved();
    ASSERT_EQ(saved.Pieces.size(), 24u);
    // The save lists pieces row by row: index = row * 6 + column, so index 5 is the last piece of
    // the top row. The size is asserted first to keep the index in range.
    EXPECT_EQ(saved.Pieces[5].X, Board()->Piece(5, 0).X);
    EXPECT_EQ(saved.Grid, (TPhotoGrid{6, 4}));
    EXPECT_FALSE(saved.RotationOn);
    EXPECT_EQ(saved.BoardWidth, 480);
    EXPECT_EQ(fs::path(Game()->Folder).parent_path(), fs::path(Puzzles()));
    EXPECT_TRUE(fs::exists(fs::path(Game()->Folder) / saved.PictureCopy));
    // the photo's own file is left where it was
    EXPECT_TRUE(fs::exists(picture));
}

TEST_F(PhotoGameTest, TheChooserPicksTheGridAndRotationAndCancellingItEndsTheRun) {
    const std::string picture = WritePicture("dunes.png", 400, 300);
    // cancelled: nothing to play, nothing saved
    Start({picture});
    // No answer was queued for the chooser, and the fake takes that as cancelling.
    ASSERT_EQ(Dialogs.Count("PhotoChoice"), 1);
    EXPECT_TRUE(Dialogs.Saw("PhotoChoice", "dunes"));
    EXPECT_TRUE(Flow->TerminateRequested());
    EXPECT_FALSE(Board());
    EXPECT_EQ(PuzzleCount(), 0u);

    TPhotoChoice choice;
    choice.Pieces = 48;
    choice.Rotation = true;
    // The chooser is asked while Start runs, so its answer has to be queued beforehand.
    Dialogs.PhotoChoiceAnswers.push_back(choice);
    // The command line says no rotation and the chooser says yes: the later answer wins.
    Start({picture, "--no-rotation"});
    ASSERT_TRUE(Board());
    EXPECT_FALSE(Flow->TerminateRequested());
    // The count asked for is a wish that the grid comes near to, so the expected number is worked
    // out by the grid function and not written down as 48.
    EXPECT_EQ(Board()->PieceCount(), NearestPhotoGrid(400, 300, 48, kMaxOfferedPieces).Count());
    EXPECT_TRUE(Saved().RotationOn);
    EXPECT_FALSE(Board()->NoRotation);
}

TEST_F(PhotoGameTest, BadPicturesAreNamedAndLeaveTheLibraryUntouched) {
    const std::vector<uint8_t> png = EncodePng(FlowTestPicture(300, 200, 1));
    struct Case {
        const char* Name;
        std::function<std::string()> Make;
        std::string Says;
    };
    // Make runs inside the loop, so a case's file appears only when its turn comes. The forged
    // JPEG claims 16000 by 16000, or 256 million pixels, and the 20 by 20 picture is smaller than
    // a single piece of 24 pixels.
    const Case cases[] = {
        {"not a picture",
         [&] {
             return WriteFile("notes.png", {'h', 'e', 'l', 'l', 'o'});
         },
         "not a picture"},
        {"truncated",
         [&] {
             // Half of the bytes still begin like a PNG, so this file passes as a picture at first
             // and fails only when its data runs out.
             return WriteFile("cut.png", {png.begin(), png.begin() + ptrdiff_t(png.size() / 2)});
         },
         "cut.png: "},
        {"above the pixel cap", [&] { return WriteFile("huge.jpg", ForgedJpeg(16000, 16000)); },
         "huge.jpg: "},
        {"missing", [&] { return (Dir / "gone.png").string(); }, "gone.png: "},
        {"too small for any puzzle", [&] { return WritePicture("tiny.png", 20, 20); },
         "too small for a puzzle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fake dialogs outlive each flow, so their log is emptied to let the count of one
        // message below stand for this case alone.
        Dialogs.Log.clear();
        const std::string path = c.Make();
        Start({path, "--pieces", "24"});
        const std::vector<std::string> messages = Dialogs.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(path), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.Says), std::string::npos) << messages[0];
        EXPECT_TRUE(Flow->TerminateRequested());
        EXPECT_FALSE(Board());
        // The folder is not cleared between cases, so a puzzle left by an earlier one would show
        // here as well.
        EXPECT_EQ(PuzzleCount(), 0u);
    }
}

TEST_F(PhotoGameTest, APuzzlesFolderThatCannotBeMadeIsNamedAndNothingIsLeft) {
    fs::create_directories(fs::path(Puzzles()).parent_path());
    WriteFileAtomically(Puzzles(), "x", 1); // a file where the folder belongs
    Start({WritePicture("lake.png", 300, 200), "--pieces", "24"});
    const std::vector<std::string> messages = Dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(Puzzles()), std::string::npos) << messages[0];
    EXPECT_FALSE(Board());
    // What blocks the folder is not the program's own, so it has to be still there, as a file,
    // after the failure.
    EXPECT_TRUE(fs::is_regular_file(Puzzles()));
}

TEST_F(PhotoGameTest, APictureTooSmallForTheCountGetsTheLargestCountThatKeepsPiecesSharp) {
    Start({WritePicture("stamp.png", 150, 100), "--pieces", "1000"});
    ASSERT_TRUE(Board());
    // At 24 pixels or more a piece, a width of 150 holds 6 whole cells and a height of 100 holds
    // 4, far from 1000. Unlike a picture that cannot be read, this one is still played, and the
    // message only tells of the lower count.
    const TPhotoGrid largest = LargestPhotoGrid(150, 100);
    EXPECT_EQ(Board()->PieceCount(), largest.Count());
    const std::vector<std::string> messages = Dialogs.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "stamp is too small for 1000 pieces of at least 24 pixels: it is cut into " +
                               PhotoGridText(largest) + ".");
}

TEST_F(PhotoGameTest, AChangeIsSavedWithinASecondAndWhatIsPendingOnTerminate) {
    Start({WritePicture("field.png", 300, 200), "--pieces", "24", "--rotation"});
    ASSERT_TRUE(Board());
    // Column 2 of row 1 is index 1 * 6 + 2 = 8 in the save, and the piece turned further down,
    // column 5 of row 3, is 3 * 6 + 5 = 23.
    MovePiece(2, 1, 33, 44);
    // not at once (a drag goes on), but within the second
    EXPECT_NE(Saved().Pieces[8].X, 33);
    Elapse(1000);
    EXPECT_EQ(Saved().Pieces[8].X, 33);
    EXPECT_EQ(Saved().Pieces[8].Y, 44);
    // a turn, once it has ended
    TPiece& turned = Board()->Piece(5, 3);
    // A quarter turn onward, wrapping round: from 3 it goes back to 0.
    const uint8_t rotation = uint8_t((turned.Rotation + 1) % 4);
    Board()->StartRotation(turned, turned.X + 5, turned.Y + 5);
    Board()->RotationTick(nullptr);
    Elapse(1000);
    EXPECT_EQ(Saved().Pieces[23].Rotation, rotation);

    JoinFirstTwo();
    // The title follows the join at once, while the file waits for the timed save.
    EXPECT_EQ(Window.Title, "field - 2 of 24 joined");
    Elapse(100);
    EXPECT_EQ(Saved().JoinedCount(), 0) << "debounced to once a second";
    // Only 100 ms have passed since the join, so the timed save is still due. Ending the run has
    // to write it, or the last moves would be lost.
    Flow->Terminate();
    const TPhotoPuzzle saved = Saved();
    EXPECT_EQ(saved.JoinedCount(), 2);
    // Piece 1 carries group 0, the same as its neighbour: the save tells joined pieces by their
    // group.
    EXPECT_EQ(saved.Pieces[1].Group, 0);
}

TEST_F(PhotoGameTest, AResumedPuzzleIsWhereItWasLeftPiecesGroupsStackingViewAndTime) {
    const std::string picture = WritePicture("orchard.png", 300, 200);
    TPhotoChoice choice;
    choice.Pieces = 24;
    choice.Rotation = true;
    Dialogs.PhotoChoiceAnswers.push_back(choice);
    Start({picture});
    ASSERT_TRUE(Board());
    JoinFirstTwo();
    MovePiece(3, 2, 120, 70);
    Board()->SetView(TBoardView{0.5, 200, 120});
    Flow->GameApp->Time = 75;
    // Copies and not references: the board and its pieces are gone once the flow is closed, and
    // the resumed board is compared with these, row by row in the same order.
    std::vector<TPiece> before;
    for (const auto& row : Board()->Pieces())
        before.insert(before.end(), row.begin(), row.end());
    const TPiece& moved = Board()->Piece(3, 2);
    const std::vector<uint8_t> movedImage = moved.Images[moved.Rotation];
    Board()->BringToFront(2, 3); // picked up without moving
    const TZPos stacking = Board()->ZOrder();
    const std::string folder = Game()->Folder;
    EXPECT_TRUE(fs::exists(fs::path(folder) / kPhotoCutCacheName)) << "the knobs are kept at the first build";
    Flow.reset(); // the program closes: written then

    // through the library
    Dialogs.LibraryAnswers.push_back({TPhotoLibraryAction::Open, folder});
    Start({"--puzzles"});
    ASSERT_TRUE(Board());
    EXPECT_EQ(Dialogs.Count("PhotoLibrary"), 1);
    size_t i = 0;
    for (const auto& row : Board()->Pieces())
        for (const TPiece& p : row) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p.X, before[i].X);
            EXPECT_EQ(p.Y, before[i].Y);
            EXPECT_EQ(p.Rotation, before[i].Rotation);
            // the same cut, to the pixel
            EXPECT_EQ(p.Images[p.Rotation], before[i].Images[before[i].Rotation]);
            ++i;
        }
    EXPECT_TRUE(Board()->IsConnected(Board()->Piece(0, 0), Board()->Piece(1, 0)));
    // The next piece in the row was not joined, so resuming must not pull it into the group beside
    // it.
    EXPECT_FALSE(Board()->Piece(2, 0).Joined);
    EXPECT_EQ(Board()->View(), (TBoardView{0.5, 200, 120}));
    EXPECT_EQ(Board()->ZOrder(), stacking);
    EXPECT_EQ(Flow->GameApp->Time, 75);
    EXPECT_FALSE(Flow->GameApp->CountDown);
    EXPECT_EQ(Window.Title, "orchard - 2 of 24 joined");
    Elapse(2000);
    // 75 seconds were played before closing, and the 2000 ms passed here make 77.
    EXPECT_EQ(Flow->GameApp->Time, 77) << "the clock counts up from the time played";
    Flow.reset();

    // the same picture again without a count: the unfinished puzzle is
    // offered (its knobs' cache damaged meanwhile: drawn again)
    WriteFileAtomically((fs::path(folder) / kPhotoCutCacheName).string(), "VJCT", 4);
    Dialogs.Log.clear();
    // Answers the offer to go on with the unfinished puzzle. Because it is taken up, the chooser
    // is not shown.
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    Start({picture});
    EXPECT_EQ(Dialogs.Count("PhotoChoice"), 0);
    ASSERT_TRUE(Game());
    EXPECT_EQ(Game()->Folder, folder);
    EXPECT_EQ(Board()->Piece(3, 2).X, 120);
    // The cache file now holds four bytes, so this image had to be drawn anew, and it must still
    // match the first cut to the pixel.
    EXPECT_EQ(Board()->Piece(3, 2).Images[Board()->Piece(3, 2).Rotation], movedImage);
    // Going on with the old puzzle must not add a second folder for the same picture.
    EXPECT_EQ(PuzzleCount(), 1u);
}

TEST_F(PhotoGameTest, AWinMarksThePuzzleFinishedWithoutHighScoresAndCanOpenTheLibrary) {
    Start({WritePicture("meadow.png", 300, 200), "--pieces", "24"}, WriteLook());
    ASSERT_TRUE(Board());
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes); // open the library
    // played zoomed in: the solved picture is shown whole
    Board()->FitAll();
    const TBoardView fit = Board()->View();
    // Three times closer and 40 off to the side, so the view differs from the fitted one in zoom
    // and centre. The checks at the end would otherwise pass with nothing done.
    Board()->SetView(TBoardView{fit.Zoom * 3, fit.CentreX + 40, fit.CentreY});
    Board()->SolveAll(0);
    // Waits for the win to run its course, at most 600 steps of 10 ms or 6 seconds, and stops once
    // the library opens. The limit keeps a win that does not come from hanging the test.
    for (int i = 0; i < 600 && Dialogs.Count("PhotoLibrary") == 0; ++i)
        Elapse(10);
    EXPECT_TRUE(Saved().Finished);
    EXPECT_EQ(Saved().JoinedCount(), 24);
    EXPECT_EQ(Window.Title, "meadow - 24 of 24 joined");
    EXPECT_EQ(Dialogs.Count("PhotoLibrary"), 1);
    EXPECT_EQ(Dialogs.Count("Name"), 0);
    EXPECT_EQ(Dialogs.Count("HighScores"), 0);
    EXPECT_EQ(Dialogs.Count("Win"), 0);
    // closed without choosing: the solved board stays
    EXPECT_TRUE(Board());
    EXPECT_FALSE(Flow->TerminateRequested());
    EXPECT_TRUE(Flow->GameApp->ClockStopped);
    EXPECT_DOUBLE_EQ(Board()->View().Zoom, fit.Zoom);
    EXPECT_DOUBLE_EQ(Board()->View().CentreX, fit.CentreX);
    EXPECT_DOUBLE_EQ(Board()->View().CentreY, fit.CentreY);
}

TEST_F(PhotoGameTest, AWinUndoneIsPlayAgainAndTheStepsBackAreKeptAcrossResume) {
    Start({WritePicture("meadow.png", 300, 200), "--pieces", "24"}, WriteLook());
    ASSERT_TRUE(Board());
    TScriptParameter none;
    // Posted work is run after the command, so the checks see its full effect and not only what
    // happened during the call.
    auto command = [&](int32_t c) {
        Flow->ExecuteCommand(nullptr, c, none);
        Window.RunPosted();
    };
    TPieceStates dealt, solved;
    Board()->GetPieceStates(dealt);
    Dialogs.MessageAnswers.push_back(TModalResult::mrNo); // not the library
    Board()->SolveAll(0);
    // The stopped clock is the sign that the win was dealt with; the wait is limited to 6 seconds
    // of fake time.
    for (int i = 0; i < 600 && !Flow->GameApp->ClockStopped; ++i)
        Elapse(10);
    ASSERT_TRUE(Board()->Won());
    Board()->GetPieceStates(solved);

    command(cmdUndo);
    TPieceStates now;
    Board()->GetPieceStates(now);
    // One undo takes back the whole solving at once, down to the places the pieces were dealt to.
    EXPECT_EQ(now, dealt);
    EXPECT_FALSE(Board()->Won());
    EXPECT_FALSE(Flow->GameApp->ClockStopped);
    // Slightly over the one second between saves, so the undone state has reached the file.
    Elapse(1100);
    EXPECT_FALSE(Saved().Finished);
    EXPECT_EQ(Saved().History.Redo.size(), 1u);

    command(cmdRedo);
    EXPECT_TRUE(Board()->Won());
    EXPECT_TRUE(Flow->GameApp->ClockStopped);
    // Asked of the puzzle in memory, since no time has passed for a timed save; closing the flow
    // below writes it.
    EXPECT_TRUE(Game()->Puzzle.Finished);
    const std::string folder = Game()->Folder;
    Flow.reset(); // written as the program closes

    // resumed finished, and still undone into play
    Dialogs.LibraryAnswers.push_back({TPhotoLibraryAction::Open, folder});
    Start({"--puzzles"});
    ASSERT_TRUE(Board());
    EXPECT_TRUE(Board()->Won());
    command(cmdUndo);
    Board()->GetPieceStates(now);
    for (size_t i = 0; i < now.size(); ++i) {
        // a lone joined piece comes back not joined: a save keeps groups
        EXPECT_EQ(now[i].X, dealt[i].X) << i;
        EXPECT_EQ(now[i].Y, dealt[i].Y) << i;
        EXPECT_EQ(now[i].Rotation, dealt[i].Rotation) << i;
    }
    EXPECT_FALSE(Board()->Won());
    EXPECT_FALSE(Flow->GameApp->ClockStopped);
    EXPECT_EQ(Dialogs.Count("Win"), 0);
}

TEST_F(PhotoGameTest, TraysAreFilledByTheCommandsAndResumedWithTheirNamesAndSteps) {
    Start({WritePicture("meadow.png", 300, 200), "--pieces", "24"}, WriteLook());
    ASSERT_TRUE(Board());
    // Tray 0 stands for "no number": the command is then sent with an empty parameter, as a menu
    // entry without one would send it.
    auto send = [&](int32_t command, int32_t tray) {
        TScriptParameter number;
        if (tray) number.AddInteger(tray);
        Flow->ExecuteCommand(nullptr, command, number);
        Window.RunPosted();
    };
    // The tray commands take the marked pieces, so marking comes before each of them.
    Board()->Piece(2, 1).Marked = true;
    send(cmdSendToTray, 3);
    Board()->Piece(0, 0).Marked = Board()->Piece(5, 3).Marked = true;
    send(cmdNewTray, 0);     // the smallest free number
    send(cmdSendToTray, 0);  // no number: nothing
    send(cmdSendToTray, 32); // out of range: nothing
    // Trays are kept in the order they were made, 3 before 1, and not by number. The new one got 1
    // because only 3 was taken, and the two commands after it added nothing.
    ASSERT_EQ(Game()->Trays.Trays(), (std::vector<TTray>{{3, "Tray 3"}, {1, "Tray 1"}}));
    EXPECT_EQ(Board()->Piece(2, 1).Tray, 3);
    EXPECT_EQ(Board()->Piece(0, 0).Tray, 1);
    EXPECT_EQ(Board()->Piece(5, 3).Tray, 1);
    // The name is changed directly on the tray list, which leaves the photo part unaware of it.
    // TraysEdited tells it, so that the new name gets into the save.
    ASSERT_TRUE(Game()->Trays.Rename(3, "Sky"));
    Flow->Photo()->TraysEdited();
    TPieceStates before;
    Board()->GetPieceStates(before);
    const std::string folder = Game()->Folder;
    Flow.reset();

    Dialogs.LibraryAnswers.push_back({TPhotoLibraryAction::Open, folder});
    Start({"--puzzles"});
    ASSERT_TRUE(Board());
    EXPECT_EQ(Game()->Trays.Trays(), (std::vector<TTray>{{3, "Sky"}, {1, "Tray 1"}}));
    TPieceStates now;
    Board()->GetPieceStates(now);
    EXPECT_EQ(now, before);
    // A piece lying in a tray is hidden on the board, and that has to hold after resuming too; the
    // piece below it, in no tray, stays visible.
    EXPECT_FALSE(Board()->Piece(2, 1).Visible);
    EXPECT_TRUE(Board()->Piece(2, 2).Visible);
    // the transfers are steps back across the resume
    TScriptParameter none;
    // Takes back the last transfer only, the one into tray 1. Renaming came after it but is no
    // step of its own, and tray 3 keeps its piece.
    Flow->ExecuteCommand(nullptr, cmdUndo, none);
    EXPECT_EQ(Board()->Piece(0, 0).Tray, 0);
    EXPECT_TRUE(Board()->Piece(0, 0).Visible);
    EXPECT_EQ(Board()->Piece(2, 1).Tray, 3);
    // removed by the menu's command, the pieces are back on the board, one step back
    Board()->Piece(1, 1).Marked = true;
    // There is no tray 5 yet: sending a piece to a free number makes the tray.
    send(cmdSendToTray, 5);
    ASSERT_EQ(Board()->Piece(1, 1).Tray, 5);
    send(cmdRemoveTray, 5);
    send(cmdRemoveTray, 7); // no such tray: nothing
    EXPECT_EQ(Board()->Piece(1, 1).Tray, 0);
    EXPECT_TRUE(Board()->Piece(1, 1).Visible);
    EXPECT_EQ(Game()->Trays.Find(5), nullptr);
    // This undo brings back tray 5's piece, which also shows that the command for the missing tray
    // 7 left no empty step behind.
    send(cmdUndo, 0);
    EXPECT_EQ(Board()->Piece(1, 1).Tray, 5);
}

TEST_F(PhotoGameTest, TheLibraryFirstEndsTheRunWhenClosedAndSaysWhatIsWrongWithADamagedSave) {
    Start({"--puzzles"});
    EXPECT_EQ(Dialogs.Count("PhotoLibrary"), 1);
    EXPECT_TRUE(Flow->TerminateRequested());

    // a damaged save: told by name, the library again, the picture kept
    Start({WritePicture("river.png", 300, 200), "--pieces", "24"});
    const std::string folder = Game()->Folder, save = Game()->SaveFile();
    // The name of the picture copy comes out of the save, so it has to be read before the save is
    // overwritten.
    const std::string copy = (fs::path(folder) / Saved().PictureCopy).string();
    // Closed before the damage is done, since closing may write the save again and replace the bad
    // bytes with good ones.
    Flow.reset();
    WriteFileAtomically(save, "VJPZ junk", 9);
    Dialogs.Log.clear();
    Dialogs.LibraryAnswers.push_back({TPhotoLibraryAction::Open, folder});
    Start({"--puzzles"});
    ASSERT_EQ(Dialogs.Messages().size(), 1u);
    EXPECT_NE(Dialogs.Messages()[0].find(save), std::string::npos) << Dialogs.Messages()[0];
    // The first opening took the queued answer, the second came after the message. With no answer
    // left the library is closed, and that ends the run.
    EXPECT_EQ(Dialogs.Count("PhotoLibrary"), 2);
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_TRUE(Flow->TerminateRequested());
}

TEST_F(PhotoGameTest, ANewPuzzleFromTheMenuOrADropSavesTheOneInPlayFirst) {
    Start({WritePicture("first.png", 300, 200), "--pieces", "24"});
    ASSERT_TRUE(Board());
    // Kept now, because Game() will stand for the next puzzle when this file is checked.
    const std::string first = Game()->SaveFile();
    MovePiece(0, 0, 11, 12);

    // the package's "new game" command is the photo one here
    Dialogs.OpenAnswers.push_back(WritePicture("second.png", 360, 240, 2));
    TPhotoChoice choice;
    choice.Pieces = 12;
    Dialogs.PhotoChoiceAnswers.push_back(choice);
    Flow->ExecuteCommand(nullptr, cmdNewGame, TScriptParameter());
    ASSERT_TRUE(Game());
    EXPECT_EQ(Game()->Name, "second");
    // No time was let pass after the move, so it is in the file only because starting the next
    // puzzle saved this one first.
    EXPECT_EQ(LoadPhotoPuzzle(first).Pieces[0].X, 11);
    EXPECT_TRUE(Running());

    // a dropped file that is not a picture changes nothing
    Dialogs.Log.clear();
    const std::string text = WriteFile("readme.txt", {'h', 'i'});
    Flow->PictureDropped(text);
    ASSERT_EQ(Dialogs.Messages().size(), 1u);
    EXPECT_NE(Dialogs.Messages()[0].find(text), std::string::npos);
    EXPECT_EQ(Game()->Name, "second");
    EXPECT_TRUE(Running());

    choice.Pieces = 24;
    Dialogs.PhotoChoiceAnswers.push_back(choice);
    Flow->PictureDropped(WritePicture("third.png", 300, 200, 3));
    EXPECT_EQ(Game()->Name, "third");
    // One folder each for first, second and third; the text file that was dropped made none.
    EXPECT_EQ(PuzzleCount(), 3u);
}

// The puzzle in play is let go (saved) before the next picture is read, so
// that the two never take memory together; when the next one does not play,
// the one let go comes back from its save as it was, and the message says so.
TEST_F(PhotoGameTest, APuzzleLetGoForTheNextComesBackWhenTheNextDoesNotPlay) {
    const std::vector<uint8_t> png = EncodePng(FlowTestPicture(300, 200, 4));
    const std::string broken =
        WriteFile("broken.png", {png.begin(), png.begin() + ptrdiff_t(png.size() / 2)});
    const std::string fine = WritePicture("second.png", 360, 240, 2);
    // Declared outside the loop because the third case's function reads it by reference, after the
    // loop has filled it in.
    std::string gone; // a puzzle of the library whose picture copy is lost
    struct Case {
        const char* Name;
        std::function<void()> Ask;
        std::string Says; // "" for no message
    };
    const Case cases[] = {
        {"a damaged picture dropped", [&] { Flow->PictureDropped(broken); }, "broken.png: "},
        {"the chooser cancelled", [&] { Flow->PictureDropped(WritePicture("third.png", 300, 200, 3)); }, ""},
        {"a puzzle of the library whose picture is gone",
         [&] {
             Dialogs.LibraryAnswers.push_back({TPhotoLibraryAction::Open, gone});
             Flow->Photo()->ShowLibrary();
         },
         "The picture of the puzzle cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Puzzles());
        Start({fine, "--pieces", "12"});
        gone = Game()->Folder;
        // The save itself stays whole, so the library can still offer this puzzle; only opening it
        // fails. The next Start then puts another puzzle in play.
        fs::remove(fs::path(gone) / Saved().PictureCopy);
        Start({WritePicture("first.png", 300, 200), "--pieces", "24"});
        MovePiece(0, 0, 11, 12);
        Dialogs.Log.clear();
        // Starts as true, so the check below also fails if the chooser is not asked at all.
        bool boardWhileAsked = true;
        Dialogs.OnCall = [&](const TFakeDialogs::TCall& call) {
            if (call.Kind == "PhotoChoice") boardWhileAsked = Board() != nullptr;
        };
        c.Ask();
        // The callback refers to a variable of this loop round, so it is taken away before that
        // variable ends.
        Dialogs.OnCall = nullptr;
        ASSERT_TRUE(Game());
        EXPECT_EQ(Game()->Name, "first");
        // The move was still waiting to be saved when the next picture was asked for. Finding it
        // here shows that letting the puzzle go wrote it first.
        EXPECT_EQ(Board()->Piece(0, 0).X, 11);
        EXPECT_TRUE(Running());
        const std::vector<std::string> messages = Dialogs.Messages();
        if (c.Says.empty()) {
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(boardWhileAsked) << "the puzzle in play was kept beside the next picture";
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(c.Says), std::string::npos) << messages[0];
            EXPECT_NE(messages[0].find("first, the puzzle you were playing, is open again"),
                      std::string::npos)
                << messages[0];
        }
    }
}

// A name from the file system is UTF-8: the boxes that name a picture are
// shown as UTF-8, never through the package texts' Windows-1252.
TEST_F(PhotoGameTest, MessagesNamingAPictureTakeItsNameAsUtf8) {
    // The two byte pairs are Ü and é in UTF-8. The literal is split after the first because b and
    // e are hex digits too and would be read as part of the escape.
    const std::string name = "Hafen-\xC3\x9C"
                             "berfahrt \xC3\xA9";
    // Wants exactly one message box in the log, marked as UTF-8 and holding the text; other kinds
    // of dialog are passed over.
    const auto named = [&](const std::string& text) {
        std::vector<TFakeDialogs::TCall> boxes;
        std::copy_if(Dialogs.Log.begin(), Dialogs.Log.end(), std::back_inserter(boxes),
                     [](const TFakeDialogs::TCall& c) { return c.Kind == "MessageBox"; });
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].Utf8);
        EXPECT_NE(boxes[0].Text.find(text), std::string::npos) << boxes[0].Text;
    };
    // refused
    Start({WriteFile(name + ".png", {'h', 'i'}), "--pieces", "24"});
    named(name + ".png: not a picture");
    // offered again when it is started anew
    Start({WritePicture(name + ".jpg", 300, 200), "--pieces", "24"});
    // Empties the log of the refusal's box, which would otherwise make two where one is expected.
    Dialogs.Log.clear();
    Start({(Dir / (name + ".jpg")).string()});
    named("You have an unfinished puzzle of " + name + ".");
}

TEST_F(PhotoGameTest, WithoutALookPackageThePlainLookCarriesThePhotoCommandsAndTheyWork) {
    Start({WritePicture("bay.png", 300, 200), "--pieces", "24"});
    ASSERT_TRUE(Board());
    EXPECT_EQ(Flow->AppTitle, "Velmora Jigsaw");
    std::vector<int32_t> commands;
    // Menus nest, so the walk calls itself for the children; a std::function is used because a
    // plain lambda has no name to call itself by. Entries without a script or with an ID of 0 or
    // less are skipped.
    std::function<void(const TMenuList&)> walk = [&](const TMenuList& list) {
        for (const auto& e : list) {
            if (e->Script && e->Script->ID > 0) commands.push_back(e->Script->ID);
            walk(e->Children);
        }
    };
    walk(Flow->Project->Menus);
    for (int32_t command :
         {cmdNewPhotoPuzzle, cmdPhotoLibrary, cmdZoomIn, cmdZoomOut, cmdZoomFit, cmdSettings, cmdExit})
        EXPECT_NE(std::find(commands.begin(), commands.end(), command), commands.end()) << command;

    // the view commands reach the board, and a new view is saved like a move
    const double fit = Board()->View().Zoom;
    // Lets the saves of the start go by first, so the file read after the zoom can owe its new
    // value only to the zoom.
    Elapse(1000);
    Flow->ExecuteCommand(nullptr, cmdZoomIn, TScriptParameter());
    EXPECT_GT(Board()->View().Zoom, fit);
    Elapse(1000);
    EXPECT_EQ(Saved().Zoom, Board()->View().Zoom);
    // Back to exactly the zoom from before, which shows that a new puzzle starts fitted to the
    // window.
    Flow->ExecuteCommand(nullptr, cmdZoomFit, TScriptParameter());
    EXPECT_EQ(Board()->View().Zoom, fit);
}

TEST_F(PhotoGameTest, TheSettingsReachEachPuzzleAndTheSettingsCommandTheOneInPlay) {
    TPhotoSettings stored;
    stored.SnapTolerance = 40;
    stored.Sounds = false;
    stored.SnapAnimation = false;
    stored.SpreadBuried = false;
    stored.AutosaveMs = 5000;
    stored.Rotation = true; // the default when the command line says nothing
    // Stored before Start, since the settings are read for the puzzle as it is being started. The
    // values differ from those set later, so a setting that is not passed on shows up.
    Dialogs.StoredSettings = stored;
    Start({WritePicture("meadow.png", 300, 200), "--pieces", "24"});
    ASSERT_TRUE(Board());
    EXPECT_TRUE(Saved().RotationOn);
    EXPECT_FALSE(Flow->GameApp->SoundOn());
    EXPECT_FALSE(Board()->SnapAnimation);
    EXPECT_FALSE(Board()->SpreadBuried);
    EXPECT_EQ(Game()->Schedule.Interval(), 5000);
    // The tolerance is measured against the shorter side of a cell, together with the zoom at the
    // moment.
    const int32_t side = std::min(Board()->CellWidth, Board()->CellHeight);
    EXPECT_EQ(Board()->Magnet, PhotoMagnet(stored, side, Board()->View().Zoom));
    // the tolerance is a share of the piece as seen: zooming in widens it
    const uint8_t before = Board()->Magnet;
    TBoardView closer = Board()->View();
    closer.Zoom *= 2;
    Board()->SetView(closer);
    // Compared after SetView alone, with no further call: a change of view has to work the magnet
    // out again by itself.
    EXPECT_EQ(Board()->Magnet, PhotoMagnet(stored, side, Board()->View().Zoom));
    EXPECT_GT(Board()->Magnet, before);

    // Begins as a copy, so the snap tolerance and rotation stay as they were and only the four
    // values below change.
    TPhotoSettings changed = stored;
    changed.Sounds = true;
    changed.SnapAnimation = true;
    changed.SpreadBuried = true;
    changed.AutosaveMs = 2000;
    Dialogs.SettingsAnswers.push_back(changed);
    Flow->ExecuteCommand(nullptr, cmdSettings, TScriptParameter());
    EXPECT_TRUE(Flow->GameApp->SoundOn());
    EXPECT_TRUE(Board()->SnapAnimation);
    EXPECT_TRUE(Board()->SpreadBuried);
    // The new interval holds for the puzzle already in play, without starting it again.
    EXPECT_EQ(Game()->Schedule.Interval(), 2000);
    EXPECT_TRUE(Running());
}

} // namespace
