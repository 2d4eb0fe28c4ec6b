// Game-flow tests: the real main window, started on small packages these
// tests write, with the dialogs answered by script.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "fakes/FakeDialogs.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TestTemplates.h"
#include "framework/uQXFunc.h"
#include "game/PhotoSave.h"
#include "game/PhotoSettings.h"
#include "gui/uQXGraphicEngine.h"
#include "package/Banners.h"
#include "package/PackageSource.h"
#include "package/uExecData.h"
#include "package/uLoadSave.h"
#include "pieces/TemplateGenerator.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"
#include "shell/AccessibleNames.h"
#include "shell/QXPaintBox.h"
#include "shell/QtServices.h"
#include "shell/QtTestSupport.h"
#include "shell/frmMain.h"

namespace fs = std::filesystem;

namespace {

// Drives the real main window from start-up to close on small packages written into a folder of
// the test's own, with scripted answers standing in for the user at each dialog. A test shapes a
// project through WritePackage, hands the file to Start, sends commands by number, menu item or
// key, and then reads the game state and the log kept in Dialogs. Answers have to be queued before
// the call that asks for them, and events run only while a helper turns the loop. The tests at the
// end check level and rectangle arithmetic without this fixture.
class MainWindowFlow : public ::testing::Test {
protected:
    // The Qt application has to exist before a widget is built, so it comes first. The services
    // are set up here, ahead of the window that Start creates later.
    void SetUp() override {
        EnsureQtApplication();
        Dir = FreshTestFolder("velmora-mainwindow");
        Services = std::make_unique<TQtServices>(Dialogs);
    }
    // Teardown runs against the order of set-up. The window goes first, while the services still
    // exist, and the loop then turns so that events left behind by the window are handled before
    // the services go too.
    void TearDown() override {
        Main.reset();
        RunFor(20);
        Services.reset();
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, so a
        // leftover file can't turn a passed test into an exception during teardown.
        fs::remove_all(Dir, ec);
    }

    // The template library is written on first use and its path kept. GoogleTest builds a new
    // fixture object for each test, so the cached path serves one test, including the ones that
    // write several packages.
    const std::string& Library() {
        if (FLibrary.empty()) {
            FLibrary = WriteSmallTemplateLibrary(Dir);
        }
        return FLibrary;
    }

    // A package with pictureCount puzzle pictures (IDs 1, 2, 3...).
    std::string WritePackage(int pictureCount, const std::function<void(TJigsawProject2&)>& configure = {}) {
        TJigsawProject2 p;
        MakeFlowTestProject(p, Library(), pictureCount, "Flow Test");
        // The caller's changes come after the defaults, so they can override anything
        // MakeFlowTestProject has set, and before SaveToStream, so they reach the file.
        if (configure) configure(p);
        // The name is fixed, so a second call within one test replaces the earlier package. The
        // tests that loop over several set-ups rely on this and start a window anew for each.
        const std::string path = (Dir / "game.jsp").string();
        TMemoryStream out;
        p.SaveToStream(out);
        WriteFileAtomically(path, out.Memory(), size_t(out.Size()));
        return path;
    }

    // Replaces Main with a window on the given package. The new window is constructed before the
    // assignment releases an old one, so a test that starts twice resets Main first to keep two
    // windows from existing together. Questions asked at start-up come up during this call, so
    // their answers must already be queued.
    TfrmMain& Start(const std::string& package) {
        Main = std::make_unique<TfrmMain>(Dialogs, TStartOptions{RunningExecutableLinkForTests(), {package}});
        // the window lays itself out once at its first size
        RunFor(10);
        // FormCreate comes after the first turn of the loop because the pieces are dealt over the
        // surface at its laid-out size. Called earlier, it would work with a size the window
        // doesn't keep.
        Main->FormCreate();
        RunFor(10);
        return *Main;
    }
    // On Linux this link leads to the executable of the process that reads it, so the start
    // options name a program that exists wherever the tests are built.
    static std::string RunningExecutableLinkForTests() { return "/proc/self/exe"; }

    // Null until a window and its game exist, so tests assert it before use. A new game may bring
    // another board; tests compare the pointer before and after a command to prove that the game
    // was left alone.
    TQXJigsawBoard* Board() { return Main && Main->Game().GameApp ? Main->Game().GameApp->Board() : nullptr; }
    bool Running() { return Main && Main->Game().GameApp && Main->Game().GameApp->State() == gsRunning; }

    // Solves the puzzle without counting a solving aid, as a player's own
    // moves would, and waits until the win has been handled.
    void WinCleanly() {
        ASSERT_TRUE(Board());
        // The count is taken before solving so that the wait below looks for one more win. A test
        // can then win twice in a row without the first dialog satisfying the second wait.
        const int wins = Dialogs.Count("Win");
        // Solving on the board itself leaves out the command layer, where command 19 adds every
        // piece to CheatCount. The win therefore counts as the player's own.
        Board()->SolveAll(0);
        // A fatal assertion ends only this helper, not the test that called it. The test goes on
        // with its own checks after a win that never came.
        ASSERT_TRUE(RunUntil([&] { return Dialogs.Count("Win") > wins; })) << "no win";
        RunFor(10);
    }

    // Sends a command without arguments. Tests that need a number or a text fill a
    // TScriptParameter and call ExecuteCommand themselves.
    void Command(int32_t number, void* sender = nullptr) {
        TScriptParameter none;
        Main->ExecuteCommand(sender, number, none);
    }

    uint32_t CurrentPictureID() const { return Main->Game().PictureID; }

    fs::path Dir;
    // Members are destroyed in reverse order of declaration, so the dialogs, declared ahead of the
    // services and the window, outlive both.
    TFakeDialogs Dialogs;
    std::unique_ptr<TQtServices> Services;
    std::unique_ptr<TfrmMain> Main;
    std::string FLibrary;
};

// ---------------------------------------------------------------- start-up

TEST_F(MainWindowFlow, OnePictureStartsAtOnceWithoutTheChooser) {
    TfrmMain& main = Start(WritePackage(1, [](TJigsawProject2& p) {
        // a banner strip above the surface
        TBanner& banner = p.Banners->Add();
        // The strip is 300 by 60 pixels. Its JPEG bytes are written into the banner first and the
        // size is recomputed afterwards, once there is data to take it from.
        const std::vector<uint8_t> jpeg = EncodeJpeg(FlowTestPicture(300, 60, 2));
        banner.Data().WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
        banner.RecomputeSize();
    }));
    // With a single picture there is nothing to choose, so no chooser may appear and the board
    // must be ready as soon as Start returns.
    EXPECT_EQ(Dialogs.Count("ChoosePicture"), 0);
    ASSERT_TRUE(Board());
    EXPECT_GT(Board()->PieceCount(), 1);
    EXPECT_TRUE(Running());
    EXPECT_EQ(main.Game().PictureID, 1u);
    EXPECT_EQ(main.windowTitle().toStdString(), "Flow Test");
    EXPECT_TRUE(main.isVisible());
    // the pieces were dealt over the whole surface, laid out before the
    // window was first shown
    EXPECT_GT(main.ImageBack->width(), 300);
    // The drawing engine, the widget and the game's playing area each hold a size of their own. A
    // mismatch would mean the pieces were dealt for a surface other than the one on screen.
    EXPECT_EQ(GraphicEngine().Width(), main.ImageBack->width());
    EXPECT_EQ(GraphicEngine().Height(), main.ImageBack->height());
    EXPECT_EQ(main.Game().GameApp->AreaRight, main.ImageBack->width());
    // the pieces were made with the progress window up, and it closed again
    EXPECT_EQ(Dialogs.Count("Progress"), 1);
    // The count shows that the progress window was opened once; this flag shows that it isn't
    // still up after the pieces are done.
    EXPECT_FALSE(Dialogs.ProgressVisible);
}

TEST_F(MainWindowFlow, SeveralPicturesShowTheChooserAndClosingItAtStartUpStillPlays) {
    // closed without "Play": at start-up the selected picture is played anyway
    Dialogs.ChooseAnswers.push_back({TModalResult::mrCancel, 2});
    TfrmMain& main = Start(WritePackage(3));
    EXPECT_EQ(Dialogs.Count("ChoosePicture"), 1);
    // The chooser answers with a zero-based index while IDs here start at 1, so index 2 selects
    // picture 3.
    EXPECT_EQ(main.Game().PictureID, 3u);
    TQXJigsawBoard* first = Board();
    ASSERT_TRUE(first);

    // later the same answer leaves the current game running
    Dialogs.ChooseAnswers.push_back({TModalResult::mrCancel, 0});
    Command(15);
    EXPECT_EQ(Dialogs.Count("ChoosePicture"), 2);
    EXPECT_EQ(main.Game().PictureID, 3u);
    // The same pointer means the board wasn't rebuilt. Picture 3 alone wouldn't prove that, since
    // a restart of the same picture would keep the ID.
    EXPECT_EQ(Board(), first);
    EXPECT_TRUE(Running());

    // and "Play" starts the chosen one
    Dialogs.ChooseAnswers.push_back({TModalResult::mrOk, 1});
    // The queued answer is index 1 with mrOk, so this time the choice is taken and picture 2
    // starts.
    Command(15);
    EXPECT_EQ(main.Game().PictureID, 2u);
    EXPECT_TRUE(Running());
}

TEST_F(MainWindowFlow, APlayAgainWinActionAsksAfterTheWinDialog) {
    TfrmMain& main = Start(WritePackage(2, [](TJigsawProject2& p) {
        p.PlayOrder = 2;
        p.WinAction.AddScript().ID = 18;
    }));
    // The question comes up while WinCleanly is handling the win, so the answer is queued ahead of
    // it. Yes deals a new game and No, further down, closes the window.
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    WinCleanly();
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Play again?"));
    EXPECT_TRUE(Running());
    Dialogs.MessageAnswers.push_back(TModalResult::mrNo);
    WinCleanly();
    EXPECT_FALSE(main.isVisible());
}

// ---------------------------------------------------------------- winning

TEST_F(MainWindowFlow, PlayCurrentBitmapRepeatsAndStopClosesWithoutTheQuitQuestion) {
    TfrmMain& main = Start(WritePackage(3, [](TJigsawProject2& p) { p.PlayOrder = 1; }));
    // One answer for each of the two wins below: Yes plays the same picture again, so the ID stays
    // 1, and Cancel ends the game and closes the window.
    Dialogs.NextPictureAnswers = {TModalResult::mrYes, TModalResult::mrCancel};
    WinCleanly();
    EXPECT_EQ(main.Game().PictureID, 1u);
    EXPECT_TRUE(Running());
    WinCleanly();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.Game().CloseWithoutConfirm);
    // Still zero after two wins: repeating a picture must not move the play sequence on to the
    // next one.
    EXPECT_EQ(main.Game().SequenceIndex, 0);
    // rfind with position 0 can match only at the start of the text, so this is a prefix test.
    // npos means that the message doesn't begin with "Quit".
    for (const std::string& text : Dialogs.Messages())
        EXPECT_EQ(text.rfind("Quit", 0), std::string::npos) << text;
}

TEST_F(MainWindowFlow, AutoSolveCompletesThePicture) {
    Start(WritePackage(1));
    ASSERT_TRUE(Board());
    const int pieces = Board()->PieceCount();
    // the question refused: nothing moves and nothing counts
    Dialogs.MessageAnswers.push_back(TModalResult::mrNo);
    Command(7);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Solve all pieces?"));
    // Refusing must leave no trace: a raised count would mark a later honest win as an aided one.
    EXPECT_EQ(Main->Game().CheatCount, 0);
    EXPECT_FALSE(Board()->IsBusy());

    Command(19);
    // The whole piece count is added as soon as the command is given, before the win arrives, so
    // it can be read without waiting.
    EXPECT_EQ(Main->Game().CheatCount, pieces);
    ASSERT_TRUE(RunUntil([&] { return Dialogs.Count("Win") == 1; }));
    EXPECT_EQ(Dialogs.LastWin.Caption, "Auto solve complete");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "Auto solve complete");
    EXPECT_EQ(Dialogs.LastWin.BigLabelSize, 20);
    EXPECT_EQ(Dialogs.LastWin.SmallLabel, "Time to complete puzzle: ");
    // A win by the solver asks for no name. The win in AWinActionRunsInsteadOfTheWinDialog, made
    // without an aid, asks for one.
    EXPECT_EQ(Dialogs.Count("Name"), 0);
}

TEST_F(MainWindowFlow, ThePrintButtonPrintsThePicture) {
    Start(WritePackage(1));
    // The output goes to a file instead of a printer. The path and the queued print answer must
    // both be set before the win, because the dialog that offers printing comes up inside
    // WinCleanly.
    Main->PrintOutputFile = (Dir / "print.pdf").string();
    Dialogs.WinPrintAnswers.push_back(true);
    WinCleanly();
    ASSERT_TRUE(fs::exists(Dir / "print.pdf"));
    // Existence alone would also hold for an empty file; the size limit asks for a document with
    // some content.
    EXPECT_GT(fs::file_size(Dir / "print.pdf"), 1000u);
}

TEST_F(MainWindowFlow, ACountDownThatRunsOutLosesTheGame) {
    TfrmMain& main = Start(WritePackage(1, [](TJigsawProject2& p) {
        p.CountDown = true;
        p.TimeLimit = 1;
    }));
    // A loss is shown through the same dialog call as a win, so it is counted under "Win" and told
    // apart by its caption. The limit of 1 shows as 00:00:01 on the clock, and the wait is set far
    // longer so that a slow machine still gets there.
    ASSERT_TRUE(RunUntil([&] { return Dialogs.Count("Win") == 1; }, 10000));
    EXPECT_EQ(Dialogs.LastWin.Caption, "Lose");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "You Lose!");
    EXPECT_EQ(Dialogs.LastWin.SmallLabel, "Your estimated time to solve:");
    EXPECT_EQ(Dialogs.LastWin.ClockText, "00:00:01");
    EXPECT_FALSE(Dialogs.LastWin.PrintVisible);
    // No answer is queued for this question, and the fake's reply without one is the "Stop" that
    // closes the window below.
    EXPECT_EQ(Dialogs.Count("PlayAgain"), 1);
    // "Stop": the window closes without the quit question
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(Dialogs.Saw("MessageBox", "Quit Flow Test?"));
}

TEST_F(MainWindowFlow, AWinActionRunsInsteadOfTheWinDialog) {
    Start(WritePackage(1, [](TJigsawProject2& p) { p.WinAction.AddScript().ID = 12; }));
    ASSERT_TRUE(Board());
    // WinCleanly can't be used here: it waits for a win dialog, and the action with ID 12 shows
    // the high-score list in its place.
    Board()->SolveAll(0);
    // the name entry, then the action: the high-score list
    ASSERT_TRUE(RunUntil([&] { return Dialogs.Count("HighScores") == 1; }));
    EXPECT_EQ(Dialogs.Count("Win"), 0);
    EXPECT_EQ(Dialogs.Count("Name"), 1);
}

// ---------------------------------------------------------------- saved games

TEST_F(MainWindowFlow, SaveThenOpenAGame) {
    TfrmMain& main = Start(WritePackage(2, [](TJigsawProject2& p) { p.PlayOrder = 1; }));
    ASSERT_TRUE(Board());
    // Solving one piece moves it to its place and counts as one aid. That gives the saved game a
    // position and a count that can be recognised after loading.
    Command(10);
    // The piece travels for a while. Its position is read and saved only once the board is idle,
    // otherwise the copy below could hold a point on the way.
    ASSERT_TRUE(RunUntil([&] { return !Board()->IsBusy(); }));
    const int cols = Board()->ColCount(), rows = Board()->RowCount();
    // A copy, not a reference, because the board it comes from is replaced when the other picture
    // starts.
    const TPiece moved = Board()->Piece(1, 0);
    const std::string file = (Dir / "game.jsw").string();
    Dialogs.SaveAnswers.push_back(std::make_pair(file, 1));
    Command(2);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Game is successfully saved into file " + file));
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(Running());

    // another picture, then back to the saved one
    TScriptParameter second;
    // The argument is a zero-based index, so 1 selects the second picture, whose ID is 2.
    second.AddInteger(1);
    main.ExecuteCommand(nullptr, 14, second);
    EXPECT_EQ(main.Game().PictureID, 2u);
    // Set to zero so that the 1 expected after opening can come only from the file.
    main.Game().CheatCount = 0;

    Dialogs.OpenAnswers.push_back(file);
    Command(1);
    EXPECT_EQ(main.Game().PictureID, 1u);
    EXPECT_EQ(main.Game().CheatCount, 1);
    ASSERT_TRUE(Board());
    EXPECT_EQ(Board()->ColCount(), cols);
    EXPECT_EQ(Board()->RowCount(), rows);
    EXPECT_EQ(Board()->Piece(1, 0).X, moved.X);
    EXPECT_EQ(Board()->Piece(1, 0).Y, moved.Y);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(main.Game().CloseHtmlAfterCommand);
}

TEST_F(MainWindowFlow, AStoredGameInThePackageIsOfferedAndRebuilt) {
    // The offer is made while the window starts, so the answer has to be waiting before Start is
    // called.
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    TfrmMain& main = Start(WritePackage(1, [](TJigsawProject2& p) { p.StoredGameOnSave = true; }));
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Project contains saved game data. Play saved game?"));
    // Without stored columns the comparisons below would prove nothing, so the test stops here if
    // the package came without a saved game.
    ASSERT_GT(main.Game().Project->StoredGame.Columns, 0);
    ASSERT_TRUE(Board());
    EXPECT_EQ(Board()->ColCount(), main.Game().Project->StoredGame.Columns);
    EXPECT_EQ(Board()->RowCount(), main.Game().Project->StoredGame.Rows);
    // the pieces lie where the stored records put them
    TJigsawFile stored;
    stored.AssignStoredGame(main.Game().Project->StoredGame.Columns, main.Game().Project->StoredGame.Rows,
                            main.Game().Project->StoredGame.Data, 3.0f);
    // Record 1 belongs to Piece(1, 0), so the records run with the first index fastest. Both
    // coordinates must match for the piece to lie where it was stored.
    const TJigsawPieceRecord& first = stored.Records[1];
    EXPECT_EQ(Board()->Piece(1, 0).X, first.X);
    EXPECT_EQ(Board()->Piece(1, 0).Y, first.Y);
    EXPECT_TRUE(Running());
}

TEST_F(MainWindowFlow, AnOldSavedGameOpensAndIsWrittenAgainWhenTheUserAgrees) {
    Start(WritePackage(1));
    const std::string file = (Dir / "old.jsw").string();
    Dialogs.SaveAnswers.push_back(std::make_pair(file, 1));
    Command(2);
    // the same game in the format before difficulty and cheat count: version
    // 5, without the three bytes behind the picture ID
    TMemoryStream bytes;
    // The file just saved in the current format is turned into an old one byte by byte, so the
    // test needs no stored sample.
    bytes.LoadFromFile(file);
    std::vector<uint8_t> data = bytes.Bytes();
    ASSERT_EQ(data[4], 6);
    data[4] = 5;
    // The path's length stands at offset 24 as a 32-bit number in the machine's byte order, and
    // memcpy reads it without casting the byte pointer.
    int32_t pathLength = 0;
    std::memcpy(&pathLength, data.data() + 24, 4);
    // Skips the fixed 24 bytes, the length field, the path and the 4-byte picture ID. With a path
    // of 20 characters this gives 24 + 4 + 20 + 4 = 52, so bytes 52 to 54 are cut out.
    const size_t extra = 24 + 4 + size_t(pathLength) + 4;
    data.erase(data.begin() + long(extra), data.begin() + long(extra) + 3);
    WriteFileAtomically(file, data.data(), data.size());

    Dialogs.OpenAnswers.push_back(file);
    // This Yes agrees to the re-save. The file is loaded again at the end, where version 6 shows
    // that it was really written anew.
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    Command(1);
    EXPECT_EQ(Dialogs.Messages().back(),
              "File " + file +
                  " is old JSW file format.\r\nWe recommend you to re-save this file because it will not "
                  "reconstruct saved game\r\ncorrectly when current dimension of playing area is not same "
                  "as\r\ndimension of playing area when this file was created.\r\nRe-save?");
    EXPECT_TRUE(Running());
    TJigsawFile again;
    again.LoadFromFile(file);
    EXPECT_EQ(again.Version, 6);
}

TEST_F(MainWindowFlow, ASavedGameWhosePictureIsGoneLeavesTheGameRunning) {
    TfrmMain& main = Start(WritePackage(1));
    const std::string file = (Dir / "other.jsw").string();
    Dialogs.SaveAnswers.push_back(std::make_pair(file, 1));
    Command(2);
    {
        TJigsawFile saved;
        saved.LoadFromFile(file);
        // A package made here numbers its pictures from 1, so with a single picture no ID 999
        // exists. The rest of the file stays as the game wrote it, which leaves the missing
        // picture as the reason for the refusal.
        saved.PictureID = 999;
        saved.KeepRecords = true;
        saved.SaveToFile(file);
    }
    TQXJigsawBoard* board = Board();
    Dialogs.OpenAnswers.push_back(file);
    Command(1);
    const std::vector<std::string> messages = Dialogs.Messages();
    // back() on an empty vector is undefined, so the test has to stop here if no message was
    // shown.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(),
              "Unable to load JSW file. " + file +
                  " was not generated by this application or image used for jigsaw pieces and/or "
                  "total pieces have changed. This may lead to incorrect result.");
    EXPECT_EQ(Board(), board);
    EXPECT_TRUE(Running());

    // a file that is not there, and a cancelled dialog
    Dialogs.OpenAnswers.push_back((Dir / "missing.jsw").string());
    Command(1);
    EXPECT_EQ(Dialogs.Messages().back(), "File " + (Dir / "missing.jsw").string() + " not found.");
    // An empty optional stands for a dialog closed without a file. Nothing is opened, so
    // CloseHtmlAfterCommand must be false, whereas a successful open sets it.
    Dialogs.OpenAnswers.push_back(std::nullopt);
    Command(1);
    EXPECT_FALSE(main.Game().CloseHtmlAfterCommand);
    EXPECT_TRUE(Running());
}

TEST_F(MainWindowFlow, SavePictureWritesTheSurfaceAsBmpOrJpeg) {
    Start(WritePackage(1));
    const std::string bmp = (Dir / "surface").string();
    // The number beside the path is the file type picked in the dialog. With 1 the name "surface"
    // gets .bmp added; with 2 the name already ends in .jpg and is used as it is.
    Dialogs.SaveAnswers.push_back(std::make_pair(bmp, 1));
    Command(21);
    ASSERT_TRUE(fs::exists(bmp + ".bmp"));
    const std::string jpg = (Dir / "surface.jpg").string();
    Dialogs.SaveAnswers.push_back(std::make_pair(jpg, 2));
    Command(21);
    ASSERT_TRUE(fs::exists(jpg));
    TMemoryStream bytes;
    bytes.LoadFromFile(jpg);
    // Decoding the file proves that it holds a JPEG and not a bitmap under another name, and the
    // width ties it to the whole surface.
    const TBitmap32 back = DecodeJpeg(bytes.Bytes());
    EXPECT_EQ(back.Width(), GraphicEngine().Width());
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Picture successfully saved into file " + jpg));
}

TEST_F(MainWindowFlow, FileDialogsStartInTheDocumentsFolderWithThePicturesName) {
    // Set before Start so that the window sees the test's folder in place of the user's own
    // documents folder.
    TScopedEnv documents("XDG_DOCUMENTS_DIR", (Dir / "docs").string());
    // The name holds the single byte E9 for the accented letter, and the offered name must carry
    // it as the UTF-8 pair C3 A9. The slash has to become a hyphen, or "6/8" would point into a
    // folder.
    Start(WritePackage(1, [](TJigsawProject2& p) { p.Pictures[0]->Name = "Caf\xE9 at 6/8"; }));
    const std::string docs = (Dir / "docs").string() + "/";
    const struct {
        int32_t Command;
        std::string Offered;
    } cases[] = {
        {2, docs + "Caf\xC3\xA9 at 6-8"}, // shown in the file system's encoding, no folder made
        {21, docs + "Caf\xC3\xA9 at 6-8"},
        {1, docs},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so the comparison demands exactly one offered name per command.
        // No answers are queued: each dialog ends without a file and the game must go on.
        Dialogs.OfferedFileNames.clear();
        Command(c.Command);
        EXPECT_EQ(Dialogs.OfferedFileNames, std::vector<std::string>{c.Offered}) << c.Command;
        EXPECT_TRUE(Running()) << c.Command;
    }
}

// ---------------------------------------------------------------- commands and menus

TEST_F(MainWindowFlow, PlayingCommandsDoNothingWhilePaused) {
    // a menu item as the sender gets the check mark of the state
    Start(WritePackage(1, [](TJigsawProject2& p) {
        // The arguments after the list are the menu (0 for the menu bar, 1 for the popup), the
        // command number with -1 for none, the parent's ID and whether the entry is visible.
        TMenuEntry& game = p.NewMenuEntry("game", "&Game", p.Menus, 0, -1, 0, true);
        p.NewMenuEntry("pause", "&Pause", game.Children, 0, 24, game.ID, true);
    }));
    QAction* item = nullptr;
    for (QAction* top : Main->menuBar()->actions())
        if (QMenu* sub = top->menu())
            for (QAction* a : sub->actions())
                if (a->text() == "&Pause") item = a;
    // The loop finds the action by its shown text. If the menu was built without it, the pointer
    // is still null and the test must not go on to trigger it.
    ASSERT_TRUE(item);
    item->trigger();
    RunFor(10);
    EXPECT_EQ(Main->Game().GameApp->State(), gsPaused);
    EXPECT_TRUE(item->isChecked());

    const size_t before = Dialogs.Log.size();
    // Several of these commands ask something in a running game, such as 7 with its "Solve all
    // pieces?". An unchanged log shows that the pause stopped them before any dialog.
    for (int command : {6, 7, 10, 19, 20, 21, 25, 26})
        Command(command);
    EXPECT_EQ(Dialogs.Log.size(), before);
    EXPECT_EQ(Main->Game().CheatCount, 0);
    EXPECT_FALSE(Board()->IsBusy());

    // The same item resumes the game, and its check mark has to follow the state back.
    item->trigger();
    RunFor(10);
    EXPECT_TRUE(Running());
    EXPECT_FALSE(item->isChecked());
}

TEST_F(MainWindowFlow, MenusAreBuiltFromTheProjectEntries) {
    Start(WritePackage(1, [](TJigsawProject2& p) {
        TMenuEntry& game = p.NewMenuEntry("game", "&Game", p.Menus, 0, -1, 0, true);
        p.NewMenuEntry("sound", "&Sound", game.Children, 0, 8, game.ID, true);
        p.NewMenuEntry("sep", "-", game.Children, 0, 15, game.ID, true);
        p.NewMenuEntry("Nameless", "", game.Children, 0, 12, game.ID, true);
        p.NewMenuEntry("dead", "Dead", game.Children, 0, -1, game.ID, true);
        p.NewMenuEntry("hidden", "Hidden", game.Children, 0, 15, game.ID, false);
        p.NewMenuEntry("top", "Sound top", p.Menus, 0, 8, 0, true);
        p.NewMenuEntry("mark", "Mark all", p.Menus, 1, 25, 0, true);
    }));
    QList<QAction*> top = Main->menuBar()->actions();
    // Three entries were added at the top level, but "Mark all" belongs to the popup, which leaves
    // two in the bar.
    ASSERT_EQ(top.size(), 2);
    ASSERT_TRUE(top[0]->menu());
    QList<QAction*> items = top[0]->menu()->actions();
    // All five children become actions, the hidden one too, which is only made invisible. The text
    // "-" gives a separator even though it carries a command, and an entry without text shows its
    // name instead.
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "&Sound");
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), "Nameless");
    EXPECT_FALSE(items[4]->isVisible());

    // sound toggled from a sub-menu item and from a top-level item: both check
    const bool on = Main->Game().GameApp->SoundOn();
    items[0]->trigger();
    RunFor(10);
    EXPECT_EQ(Main->Game().GameApp->SoundOn(), !on);
    EXPECT_EQ(items[0]->isChecked(), !on);
    top[1]->trigger();
    RunFor(10);
    EXPECT_EQ(Main->Game().GameApp->SoundOn(), on);
    EXPECT_EQ(top[1]->isChecked(), on);

    // an item without a command does nothing
    const size_t before = Dialogs.Log.size();
    items[3]->trigger();
    RunFor(10);
    EXPECT_EQ(Dialogs.Log.size(), before);
    items[2]->trigger();
    RunFor(10);
    EXPECT_EQ(Dialogs.Count("HighScores"), 1);

    // the popup menu: its own entries, a separator and the About item
    QList<QAction*> popup = Main->PopupMenu->actions();
    ASSERT_EQ(popup.size(), 3);
    EXPECT_EQ(popup[0]->text(), "Mark all");
    EXPECT_TRUE(popup[1]->isSeparator());
    EXPECT_EQ(popup[2]->text(), "About Velmora Jigsaw");
    popup[2]->trigger();
    RunFor(10);
    ASSERT_EQ(Dialogs.Count("About"), 1);
    EXPECT_TRUE(Dialogs.Saw("About", "Plain"));
    EXPECT_TRUE(Running());
}

TEST_F(MainWindowFlow, TheWindowNamesItsControlsAndTheBoardTellsItsState) {
    Start(WritePackage(1, [](TJigsawProject2& p) {
        TMenuEntry& game = p.NewMenuEntry("game", "&Game", p.Menus, 0, -1, 0, true);
        p.NewMenuEntry("new", "&New game", game.Children, 0, 15, game.ID, true);
    }));
    ASSERT_TRUE(Board());
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // controls that lack a name.
    EXPECT_EQ(UnnamedControls(Main.get()), std::vector<std::string>{});
    auto* box = dynamic_cast<QXPaintBox*>(GraphicEngine().Control());
    ASSERT_TRUE(box && box->Widget());
    EXPECT_EQ(box->Widget()->accessibleName(), "Puzzle board");
    const std::string pieces = std::to_string(Board()->PieceCount());
    // the clock's first tick tells the state
    ASSERT_TRUE(RunUntil([&] { return !box->Widget()->accessibleDescription().isEmpty(); }));
    // The last digit of the seconds is left open, because the clock may have ticked on between the
    // wait and this check.
    EXPECT_TRUE(box->Widget()->accessibleDescription().startsWith(
        QString::fromStdString("0 of " + pieces + " joined, 00:00:0")))
        << box->Widget()->accessibleDescription().toStdString();
    // the win clears the clock: what is left is every piece joined
    WinCleanly();
    // The whole text is compared here, so a clock left behind after the win would show up as a
    // difference.
    EXPECT_EQ(box->Widget()->accessibleDescription().toStdString(), pieces + " of " + pieces + " joined");
}

TEST_F(MainWindowFlow, ARightPressTurnsAPieceAndOnEmptyBoardOpensTheMenuAtThePointer) {
    TfrmMain& main = Start(WritePackage(1, [](TJigsawProject2& p) {
        p.NoRotation = false;
        p.NewMenuEntry("mark", "Mark all", p.Menus, 1, 25, 0, true);
    }));
    // away from the screen's origin
    main.move(150, 90);
    // The window was moved so that surface and screen coordinates differ. At the screen's origin,
    // a menu opened at unconverted coordinates would pass unnoticed.
    RunFor(10);
    ASSERT_TRUE(Board());
    QWidget* surface = static_cast<QXPaintBox*>(GraphicEngine().Control())->Widget();
    ASSERT_TRUE(surface);
    const TQXGUIForm* preview = main.Game().GameApp->PreviewForm();
    // A point counts as free only to the right of the preview or below it. With a preview at 10,10
    // of 100 by 80, x = 110 is free, while 5,5 is passed over although nothing covers it. The
    // search needs only one point of each kind, so this loses nothing.
    auto free = [&](int x, int y) {
        return !preview || !preview->Visible() || x >= preview->Left() + preview->Width() ||
               y >= preview->Top() + preview->Height();
    };
    std::optional<QPoint> onPiece, empty;
    // Samples every seventh pixel, five pixels in from the edges, and stops as soon as a piece and
    // an empty spot are both found.
    for (int y = 5; y < surface->height() - 5 && !(onPiece && empty); y += 7)
        for (int x = 5; x < surface->width() - 5 && !(onPiece && empty); x += 7) {
            if (!free(x, y)) continue;
            if (Board()->HitTest(x, y)) {
                if (!onPiece) onPiece = QPoint(x, y);
            } else if (!empty) {
                empty = QPoint(x, y);
            }
        }
    ASSERT_TRUE(onPiece && empty);
    // Sends what a real right click produces: press, release, then the context-menu request.
    // sendEvent returns after delivery, so the results can be checked at once and the events may
    // live on the stack.
    auto rightClick = [&](QPoint at) {
        const QPoint global = surface->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &release);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global);
        QCoreApplication::sendEvent(surface, &menu);
    };
    TPiece* piece = Board()->HitTest(onPiece->x(), onPiece->y());
    const uint8_t rotation = piece->Rotation;
    rightClick(*onPiece);
    // Quarter turns wrap around, so 3 goes to 0. The new value is set at the press, while the
    // visible turn is still running.
    EXPECT_EQ(piece->Rotation, (rotation + 1) % 4);
    EXPECT_FALSE(main.PopupMenu->isVisible());
    RunFor(300); // the turn ends

    rightClick(*empty);
    EXPECT_TRUE(main.PopupMenu->isVisible());
    EXPECT_EQ(main.PopupMenu->pos(), surface->mapToGlobal(*empty));
    EXPECT_NE(main.PopupMenu->pos(), *empty);
    main.PopupMenu->hide();
}

TEST_F(MainWindowFlow, AResizedWindowIsDrawnAtOnceWithEveryPieceWithinReach) {
    TfrmMain& main = Start(WritePackage(1));
    ASSERT_TRUE(Board());
    QWidget* surface = static_cast<QXPaintBox*>(GraphicEngine().Control())->Widget();
    // First smaller, then larger. Shrinking leaves the pieces outside the new surface, and growing
    // checks that the board, buffer and guide follow in the other direction too.
    for (const QSize size : {QSize(420, 330), QSize(700, 520)}) {
        SCOPED_TRACE(size.width());
        for (auto& row : Board()->Pieces())
            for (TPiece& p : row)
                p.X = surface->width() - 5; // at the right edge, before the window shrinks
        main.resize(size);
        ASSERT_TRUE(RunUntil([&] { return Board()->Width() == surface->width(); }));
        EXPECT_EQ(Board()->Height(), surface->height());
        for (const auto& row : Board()->Pieces())
            for (const TPiece& p : row)
                EXPECT_LE(p.X, Board()->Width());
        // drawn again at once: the corner shows the background, not a blank buffer
        const TBitmap32& buffer = GraphicEngine().Buffer();
        // Asserted before the corner is read, since that pixel is addressed by the buffer's own
        // size and must stand for the corner of the surface.
        ASSERT_EQ(buffer.Width(), surface->width());
        EXPECT_NE(buffer.Pixel(buffer.Width() - 1, buffer.Height() - 1) & 0xFFFFFF, 0u);
        // the guide stays centred, and the picture is assembled on it
        const TQXGUIAnimatedImage* guide = main.Game().GameApp->GuideImage();
        ASSERT_TRUE(guide);
        // With a surface 400 wide and a guide 200 wide, the left edge is at 100. The picture's
        // origin must move along, or solved pieces would gather beside the guide.
        EXPECT_EQ(guide->Left(), (surface->width() - guide->Width()) / 2);
        EXPECT_EQ(Board()->PictureOrigin.X, guide->Left());
        EXPECT_EQ(Board()->PictureOrigin.Y, guide->Top());
    }
}

TEST_F(MainWindowFlow, TheWallpaperThePackageSelectsIsShownBehindTheBoard) {
    const TColor32 red = Color32(220, 30, 30), green = Color32(30, 200, 60);
    // JPEG loses some precision, so each channel may differ by up to 23. The components are cast
    // to int first because an unsigned difference would wrap instead of going negative.
    auto near = [](TColor32 a, TColor32 b) {
        return std::abs(int(RedComponent(a)) - int(RedComponent(b))) < 24 &&
               std::abs(int(GreenComponent(a)) - int(GreenComponent(b))) < 24 &&
               std::abs(int(BlueComponent(a)) - int(BlueComponent(b))) < 24;
    };
    // tiled and stretched, a small wallpaper fills what the pieces leave
    for (const int32_t mode : {2, 3}) {
        SCOPED_TRACE(mode);
        Main.reset();
        Start(WritePackage(1, [&](TJigsawProject2& p) {
            for (const TColor32 colour : {red, green}) {
                TPictureRecord& wallpaper = p.AddPicture(pkWallpaper, 0);
                TBitmap32 plain(64, 48);
                plain.Clear(colour);
                const std::vector<uint8_t> jpeg = EncodeJpeg(plain);
                wallpaper.Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
                p.WallpaperSettings.back()->Mode = mode;
            }
            // Two wallpapers are added, red and then green, so the last index is the green one. If
            // the first wallpaper were used regardless of the index, the surface would be red.
            p.WallpaperIndex = int32_t(p.Pictures.size()) - 1; // the green one
        }));
        ASSERT_TRUE(Main->Game().GameApp->WallpaperImage());
        EXPECT_FALSE(Main->Game().GameApp->BackgroundShape());
        const TBitmap32& buffer = GraphicEngine().Buffer();
        // the selected wallpaper, not the one before it
        int greens = 0, samples = 0;
        // Every fourth pixel in both directions, one in sixteen, is enough for a majority test.
        // More than half must be green, which leaves room for the pieces lying on top.
        for (int y = 0; y < buffer.Height(); y += 4)
            for (int x = 0; x < buffer.Width(); x += 4) {
                ++samples;
                greens += near(buffer.Pixel(x, y), green);
            }
        EXPECT_GT(greens, samples / 2);
    }
}

TEST_F(MainWindowFlow, TheSettingsCommandAsksAndLeavesAPackageGameAsItsPackageSays) {
    Start(WritePackage(1));
    ASSERT_TRUE(Board());
    const uint8_t magnet = Board()->Magnet;
    const bool sound = Main->Game().GameApp->SoundOn();
    TPhotoSettings changed;
    changed.SnapTolerance = 50;
    // The opposite of the current state, so that a setting wrongly applied to this package game
    // can't go unnoticed.
    changed.Sounds = !sound;
    changed.SnapAnimation = true;
    changed.SpreadBuried = true;
    Dialogs.SettingsAnswers.push_back(changed);
    Dialogs.OnCall = [this](const TFakeDialogs::TCall& call) {
        if (call.Kind == "Settings") EXPECT_FALSE(Running()); // paused while it is up
    };
    Command(cmdSettings);
    // The hook is removed once the command is done, so later dialogs aren't checked for a pause.
    Dialogs.OnCall = nullptr;
    EXPECT_EQ(Dialogs.Count("Settings"), 1);
    // The settings are stored in their clamped form even though this game doesn't take them:
    // asking and storing are separate from applying.
    EXPECT_EQ(Dialogs.StoredSettings, changed.Clamped());
    EXPECT_TRUE(Running());
    EXPECT_EQ(Board()->Magnet, magnet);
    EXPECT_EQ(Main->Game().GameApp->SoundOn(), sound);
    EXPECT_FALSE(Board()->SnapAnimation);
    EXPECT_FALSE(Board()->SpreadBuried);
}

// What a photo game applies of the settings, tried on a running board.
TEST_F(MainWindowFlow, PhotoSettingsApplyToTheSoundsTheMagnetTheSaveScheduleAndTheBackground) {
    Start(WritePackage(1));
    ASSERT_TRUE(Board());
    TQXJigsawApplication& app = *Main->Game().GameApp;
    TPhotoSettings s;
    s.SnapTolerance = 30;
    s.Sounds = false;
    s.AutosaveMs = 5000;
    s.Background = "charcoal";
    TPhotoSaveSchedule schedule;
    ApplyPhotoSettings(s, app, schedule);
    EXPECT_FALSE(app.SoundOn());
    // The snap distance depends on the shorter side of a cell, so the expected value is computed
    // from this board and not written as a number.
    EXPECT_EQ(Board()->Magnet, PhotoMagnet(s, std::min(Board()->CellWidth, Board()->CellHeight)));
    EXPECT_GT(Board()->Magnet, 6);
    EXPECT_EQ(schedule.Interval(), 5000);

    // a plain background takes the colour; the look's own comes back
    ApplyPhotoBackground(s, app);
    ASSERT_TRUE(app.BackgroundShape());
    // The alpha bits are set on the expected side because the shape holds an opaque colour.
    EXPECT_EQ(app.BackgroundShape()->BackgroundColor, BackgroundOf("charcoal").Color | 0xFF000000u);
    s.Background = "look";
    ApplyPhotoBackground(s, app);
    ASSERT_TRUE(app.BackgroundShape());
    EXPECT_EQ(app.BackgroundShape()->BackgroundColor, 0xFF7F7F7Fu);

    // a wallpaper is replaced by the texture, tiled over the client area
    Main.reset();
    Start(WritePackage(1, [](TJigsawProject2& p) {
        TPictureRecord& wallpaper = p.AddPicture(pkWallpaper, 0);
        TBitmap32 plain(64, 48);
        plain.Clear(Color32(220, 30, 30));
        const std::vector<uint8_t> jpeg = EncodeJpeg(plain);
        wallpaper.Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
        p.WallpaperIndex = int32_t(p.Pictures.size()) - 1;
    }));
    s.Background = "green-felt";
    // The application is fetched from Main again, because the reference used above belongs to the
    // window that was reset.
    ApplyPhotoBackground(s, *Main->Game().GameApp);
    TQXGUIAnimatedImage* wallpaper = Main->Game().GameApp->WallpaperImage();
    ASSERT_TRUE(wallpaper);
    EXPECT_EQ(wallpaper->Layout(), alTiled);
    RunFor(20);
    // a corner the pieces rarely cover shows the felt, not the red picture
    const TColor32 corner =
        GraphicEngine().Buffer().Pixel(GraphicEngine().Width() - 2, GraphicEngine().Height() - 2);
    // The red wallpaper has a red component of 220, so a value below 90 means that it no longer
    // shows. The next check asks for more green than red without fixing the shade.
    EXPECT_LT(RedComponent(corner), 90);
    EXPECT_GT(GreenComponent(corner), RedComponent(corner));
}

TEST_F(MainWindowFlow, ChangingTheDifficultyRestartsTheSamePictureAtTheNewLevel) {
    TfrmMain& main = Start(WritePackage(1));
    const int pieces = Board()->PieceCount();
    // An empty answer stands for a cancelled dialog: the range is offered, 0 to 24 here, but the
    // board must stay as it was.
    Dialogs.DifficultyAnswers.push_back(std::nullopt);
    Command(23);
    EXPECT_EQ(Dialogs.LastDifficultyMin, 0);
    EXPECT_EQ(Dialogs.LastDifficultyMax, 24);
    EXPECT_TRUE(Running());
    EXPECT_EQ(Board()->PieceCount(), pieces);

    Dialogs.DifficultyAnswers.push_back(std::make_pair(25, 50));
    Command(23);
    EXPECT_EQ(main.Game().Project->NumPiecesMin, 25);
    EXPECT_EQ(main.Game().Project->NumPiecesMax, 50);
    // The project-wide limits and the range kept for picture 1 must both change, since the level
    // is worked out from a picture's own range where ranges exist. For 25 to 50 that gives level
    // 1.
    EXPECT_EQ(main.Game().Project->FindPieceRange(1)->Min, 25);
    EXPECT_EQ(main.Game().Project->FindPieceRange(1)->Max, 50);
    EXPECT_EQ(main.Game().GameApp->Difficulty(), 1);
    EXPECT_EQ(main.Game().PictureID, 1u);
    EXPECT_TRUE(Running());
}

TEST_F(MainWindowFlow, AnInvalidPictureNumberIsReportedAndKeepsTheGame) {
    Start(WritePackage(2));
    TQXJigsawBoard* board = Board();
    ASSERT_TRUE(board);
    // Two pictures allow the indices 0 and 1. The values lie on either side of that, one too high
    // and one negative, and neither may end the game or move the sequence.
    for (int32_t number : {5, -1}) {
        TScriptParameter far;
        far.AddInteger(number);
        Main->ExecuteCommand(nullptr, 14, far);
        EXPECT_EQ(Dialogs.Messages().back(), "Invalid picture index.");
        EXPECT_EQ(Board(), board) << number;
        EXPECT_TRUE(Running()) << number;
        EXPECT_EQ(Main->Game().SequenceIndex, 0) << number;
    }
    TScriptParameter text;
    // A text isn't converted, even when it reads as a valid index: the command does nothing and
    // shows no message.
    text.AddText("1");
    const size_t before = Dialogs.Log.size();
    Main->ExecuteCommand(nullptr, 14, text);
    EXPECT_EQ(Dialogs.Log.size(), before);
}

TEST_F(MainWindowFlow, OpenCommandsNeedExactlyOneText) {
    Start(WritePackage(1));
    std::vector<std::pair<std::string, bool>> opened;
    // Replaces the call to the desktop with a recorder, so no program starts and the target and
    // the shown flag can be checked.
    Main->OpenDocument = [&](const std::string& target, bool shown) {
        opened.emplace_back(target, shown);
        return true;
    };
    TScriptParameter one;
    one.AddText("https://example.org/");
    TScriptParameter two;
    two.AddText("a");
    two.AddText("b");
    TScriptParameter number;
    number.AddInteger(1);
    Main->ExecuteCommand(nullptr, 17, one);
    Main->ExecuteCommand(nullptr, 11, one);
    Main->ExecuteCommand(nullptr, 17, two);
    Main->ExecuteCommand(nullptr, 17, number);
    // schemes other than web and mail, and files outside the game's folder,
    // never reach the desktop
    for (const char* hostile :
         {"file:///etc/passwd", "/etc/passwd", "../game.jsp", "smb://example.org/s", "javascript:alert(1)"}) {
        TScriptParameter p;
        p.AddText(hostile);
        Main->ExecuteCommand(nullptr, 17, p);
        Main->ExecuteCommand(nullptr, 11, p);
    }
    // Only the two calls with a single web address get through. The pair of texts, the number and
    // the refused targets of the loop must leave no entry.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].first, "https://example.org/");
    EXPECT_TRUE(opened[0].second);
    EXPECT_FALSE(opened[1].second);
}

TEST_F(MainWindowFlow, TheQuitQuestionDecidesTheClose) {
    TfrmMain& main = Start(WritePackage(1));
    Dialogs.MessageAnswers.push_back(TModalResult::mrNo);
    Command(3);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Quit Flow Test?"));
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(Running());
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    Command(3);
    EXPECT_FALSE(main.isVisible());
    // Closing hides the window but doesn't destroy it, as Main still owns it, so the state can be
    // read afterwards.
    EXPECT_EQ(main.Game().GameApp->State(), gsStopped);
}

TEST_F(MainWindowFlow, FullScreenWithTheClockInTheMenuBarShowsItWithoutOtherMenus) {
    TfrmMain& main = Start(WritePackage(1, [](TJigsawProject2& p) { p.WindowMode = 49; }));
    ASSERT_TRUE(main.ClockMenuItem);
    EXPECT_FALSE(main.menuBar()->isHidden());
    ASSERT_TRUE(RunUntil([&] { return main.ClockMenuItem->text() == "00:00:01"; }, 5000))
        << main.ClockMenuItem->text().toStdString();
    // The menu item and the status panel show the same clock, so both must have the same text.
    EXPECT_EQ(main.StatusPanels[2]->text().toStdString(), "00:00:01");
}

TEST_F(MainWindowFlow, MenuCommandsTakeTheDesktopsKeysShownInTheMenus) {
    // an ordinary window, and one whose menu bar is hidden (layout 19)
    for (uint16_t mode : {uint16_t(15), uint16_t(19)}) {
        Main.reset();
        // The log carries over from one window to the next, so it is emptied to start each mode
        // afresh.
        Dialogs.Log.clear();
        Start(WritePackage(2, [mode](TJigsawProject2& p) {
            p.WindowMode = mode;
            TMenuEntry& game = p.NewMenuEntry("game", "&Game", p.Menus, 0, -1, 0, true);
            p.NewMenuEntry("new", "&New game", game.Children, 0, 15, game.ID, true);
            p.NewMenuEntry("open", "&Open...", game.Children, 0, 1, game.ID, true);
            p.NewMenuEntry("save", "&Save...", game.Children, 0, 2, game.ID, true);
            p.NewMenuEntry("exit", "E&xit", game.Children, 0, 3, game.ID, true);
            p.NewMenuEntry("help", "&Help", p.Menus, 0, 4, 0, true);
            p.NewMenuEntry("again", "New game", p.Menus, 1, 15, 0, true);
            p.NewMenuEntry("one", "Solve one", p.Menus, 1, 10, 0, true);
        }));
        QList<QAction*> items = Main->menuBar()->actions()[0]->menu()->actions();
        ASSERT_EQ(items.size(), 4);
        const char* shown[] = {"Ctrl+N", "Ctrl+O", "Ctrl+S", "Ctrl+Q"};
        // The keys follow the command numbers, not the names: 15 gets Ctrl+N, 1 Ctrl+O, 2 Ctrl+S
        // and 3 Ctrl+Q.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(items[i]->shortcut().toString().toStdString(), shown[i]) << mode;
        EXPECT_EQ(Main->menuBar()->actions()[1]->shortcut().toString().toStdString(), "F1");
        // the popup's own new-game item leaves the key to the main menu's
        QList<QAction*> popup = Main->PopupMenu->actions();
        // Qt treats a key shared by two enabled actions of a window as ambiguous and triggers
        // neither, so only one of the two new-game items may carry it.
        EXPECT_TRUE(popup[0]->shortcut().isEmpty());
        EXPECT_TRUE(popup[1]->shortcut().isEmpty());

        Main->activateWindow();
        // Shortcuts are matched in the active window, so the key clicks below would do nothing
        // before this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
        const struct {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
            const char* Opens;
        } keys[] = {
            {Qt::Key_F1, Qt::NoModifier, "Help"},           {Qt::Key_O, Qt::ControlModifier, "OpenFile"},
            {Qt::Key_S, Qt::ControlModifier, "SaveFile"},   {Qt::Key_N, Qt::ControlModifier, "ChoosePicture"},
            {Qt::Key_Q, Qt::ControlModifier, "MessageBox"}, // the quit question, answered No
        };
        for (const auto& k : keys) {
            // Counted afresh for each key, because only the increase by one shows that this key
            // press opened the dialog.
            const int before = Dialogs.Count(k.Opens);
            QTest::keyClick(Main.get(), k.Key, k.Modifiers);
            RunFor(20);
            EXPECT_EQ(Dialogs.Count(k.Opens), before + 1) << mode << " " << k.Opens;
        }
        EXPECT_TRUE(Main->isVisible());
    }
}

TEST_F(MainWindowFlow, PhotoCommandsTakeTheirKeysInAnyPackageThatCarriesThem) {
    // the photo look's menus, and a package game that has its own new game
    // first: that one keeps Ctrl+N
    for (bool newGameFirst : {false, true}) {
        Main.reset();
        Start(WritePackage(1, [newGameFirst](TJigsawProject2& p) {
            if (newGameFirst) p.NewMenuEntry("new", "&New game", p.Menus, 0, 15, 0, true);
            TMenuEntry& puzzle = p.NewMenuEntry("puzzle", "&Puzzle", p.Menus, 0, -1, 0, true);
            p.NewMenuEntry("photo", "&New puzzle from picture...", puzzle.Children, 0, 29, puzzle.ID, true);
            p.NewMenuEntry("library", "&Puzzles...", puzzle.Children, 0, 30, puzzle.ID, true);
            TMenuEntry& view = p.NewMenuEntry("view", "&View", p.Menus, 0, -1, 0, true);
            p.NewMenuEntry("in", "Zoom &in", view.Children, 0, 31, view.ID, true);
            p.NewMenuEntry("out", "Zoom &out", view.Children, 0, 32, view.ID, true);
            p.NewMenuEntry("fit", "&Fit all", view.Children, 0, 33, view.ID, true);
            p.NewMenuEntry("toggle", "&Close-up / overview", view.Children, 0, 34, view.ID, true);
            TMenuEntry& edit = p.NewMenuEntry("edit", "&Edit", p.Menus, 0, -1, 0, true);
            p.NewMenuEntry("undo", "&Undo", edit.Children, 0, 35, edit.ID, true);
            p.NewMenuEntry("redo", "&Redo", edit.Children, 0, 36, edit.ID, true);
        }));
        QList<QAction*> bar = Main->menuBar()->actions();
        ASSERT_EQ(bar.size(), newGameFirst ? 4 : 3);
        // The extra top-level entry moves the later menus along by one, so the positions depend on
        // the round.
        const QList<QAction*> puzzle = bar[newGameFirst ? 1 : 0]->menu()->actions();
        const QList<QAction*> view = bar[newGameFirst ? 2 : 1]->menu()->actions();
        const QList<QAction*> edit = bar[newGameFirst ? 3 : 2]->menu()->actions();
        ASSERT_EQ(puzzle.size(), 2);
        ASSERT_EQ(view.size(), 4);
        // The first entry that wants Ctrl+N gets it. With command 15 ahead in the bar, command 29
        // goes without a key.
        EXPECT_EQ(puzzle[0]->shortcut().toString().toStdString(), newGameFirst ? "" : "Ctrl+N");
        EXPECT_TRUE(puzzle[1]->shortcut().isEmpty());
        // Zoom in has a second key because the plus sign shares a key with the equals sign on many
        // keyboards. Both are pressed below, hence 31 twice in the expected list.
        EXPECT_EQ(view[0]->shortcuts().size(), 2);
        const char* shown[] = {"Ctrl++", "Ctrl+-", "Ctrl+0"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(view[i]->shortcut().toString().toStdString(), shown[i]);
        EXPECT_TRUE(view[3]->shortcut().isEmpty());
        ASSERT_EQ(edit.size(), 2);
        EXPECT_EQ(edit[0]->shortcut().toString().toStdString(), "Ctrl+Z");
        EXPECT_EQ(edit[1]->shortcut().toString().toStdString(), "Ctrl+Shift+Z");

        std::vector<int32_t> ran;
        // Commands are only written down here, not carried out, so the order of the numbers can be
        // compared and no dialog gets in the way of the next key.
        SetScriptExecutor(
            [&ran](void*, int32_t command, const TScriptParameter&) { ran.push_back(command); });
        Main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
        const struct {
            Qt::Key Key;
            Qt::KeyboardModifiers Modifiers;
        } keys[] = {{Qt::Key_N, Qt::ControlModifier},
                    {Qt::Key_Plus, Qt::ControlModifier},
                    {Qt::Key_Equal, Qt::ControlModifier},
                    {Qt::Key_Minus, Qt::ControlModifier},
                    {Qt::Key_0, Qt::ControlModifier},
                    {Qt::Key_Z, Qt::ControlModifier},
                    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}};
        for (const auto& k : keys)
            QTest::keyClick(Main.get(), k.Key, k.Modifiers);
        RunFor(20);
        const std::vector<int32_t> expected = {newGameFirst ? 15 : 29, 31, 31, 32, 33, 35, 36};
        EXPECT_EQ(ran, expected);
        // The recorder refers to a vector that ends with this round, so it has to be taken out
        // before the vector goes.
        SetScriptExecutor(nullptr);
    }
}

TEST_F(MainWindowFlow, F11AndEscapeLeaveFullScreen) {
    TfrmMain& main = Start(WritePackage(1, [](TJigsawProject2& p) { p.WindowMode = 50; }));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Full screen is recognised by the missing frame, which the window flags tell without asking
    // the window system.
    auto frameless = [&] { return main.windowFlags().testFlag(Qt::FramelessWindowHint); };
    ASSERT_TRUE(frameless());
    const struct {
        Qt::Key Key;
        bool FullScreen;
    } steps[] = {{Qt::Key_Escape, false}, {Qt::Key_F11, true}, {Qt::Key_F11, false}, {Qt::Key_F11, true}};
    for (const auto& step : steps) {
        QTest::keyClick(&main, step.Key);
        RunFor(20);
        EXPECT_EQ(frameless(), step.FullScreen) << step.Key;
        EXPECT_TRUE(main.isVisible());
        // Changing the window flags makes Qt hide and show the window again, which can cost it the
        // focus. Without activating it anew, the next key might not arrive.
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    }
    // a new game keeps the window the user chose
    QTest::keyClick(&main, Qt::Key_Escape);
    RunFor(20);
    Command(15);
    // The package still asks for mode 50, so a new game that read the mode again would bring back
    // the frameless window.
    EXPECT_FALSE(frameless());
}

TEST_F(MainWindowFlow, HelpOpensThePackagesFileOnlyWhereTheDesktopCanShowIt) {
    const fs::path help = fs::path(RunningExecutablePath()).parent_path() / "jigsawhelp.hlp";
    // Removes the help file on every way out of the test, a failed assertion included. It lies
    // beside the executable, outside the folder that TearDown deletes, and the error_code form
    // keeps the destructor from throwing.
    struct TRemove {
        fs::path Path;
        ~TRemove() {
            std::error_code ec;
            fs::remove(Path, ec);
        }
    } remove{help};
    TfrmMain& main = Start(WritePackage(1));
    std::vector<std::string> opened;
    bool viewable = false, opens = false;
    // The flags are captured by reference, so each case below changes the replies without
    // installing the functions again.
    main.CanShowDocument = [&](const std::string& path) {
        EXPECT_EQ(path, help.string());
        return viewable;
    };
    main.OpenDocument = [&](const std::string& target, bool shown) {
        EXPECT_TRUE(shown);
        opened.push_back(target);
        return opens;
    };
    // the built-in help holds the clock
    bool pausedDuringHelp = false;
    Dialogs.OnCall = [&](const TFakeDialogs::TCall& call) {
        if (call.Kind == "Help") pausedDuringHelp = main.Game().GameApp->State() == gsPaused;
    };
    const struct {
        bool File, Viewable, Opens;
        bool BuiltIn;
    } cases[] = {
        {false, true, true, true},
        {true, false, true, true},
        {true, true, true, false},
        {true, true, false, true}, // the desktop failed to start its viewer
    };
    for (const auto& c : cases) {
        std::error_code ec;
        // Each case starts without the file, because an earlier case may have left one behind.
        fs::remove(help, ec);
        if (c.File) WriteFileAtomically(help.string(), "?_", 2);
        viewable = c.Viewable;
        opens = c.Opens;
        opened.clear();
        const int before = Dialogs.Count("Help");
        pausedDuringHelp = false;
        Command(4);
        EXPECT_EQ(Dialogs.Count("Help"), before + (c.BuiltIn ? 1 : 0)) << c.File << c.Viewable << c.Opens;
        EXPECT_EQ(pausedDuringHelp, c.BuiltIn);
        // The desktop is asked whenever the file exists and can be shown. In the last case it is
        // asked and fails, so the recorded address and the built-in help appear together.
        const std::vector<std::string> expected = c.File && c.Viewable
                                                      ? std::vector<std::string>{"file://" + help.string()}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(opened, expected);
        EXPECT_TRUE(Running());
    }
}

// ---------------------------------------------------------------- rules

TEST(MainWindowRules, LevelsFromPieceRanges) {
    EnsureQtApplication();
    TFakeDialogs dialogs;
    // The window is only constructed and FormCreate isn't called, so no package is loaded and the
    // project is supplied by hand.
    TfrmMain main(dialogs, TStartOptions{});
    main.Game().Project = std::make_unique<TJigsawProject2>();
    TJigsawProject2& p = *main.Game().Project;
    struct Case {
        int32_t Min, Max;
        uint8_t Wide, PerPicture;
    };
    const Case cases[] = {
        {0, 24, 0, 0},      {25, 50, 1, 1}, {51, 100, 2, 2}, {101, 150, 3, 3}, {151, 200, 4, 4},
        {201, 65535, 5, 5}, {24, 50, 5, 0}, {60, 100, 2, 0}, {50, 100, 2, 0},  {0, 10, 0, 0},
    };
    for (const Case& c : cases) {
        // With no ranges the level comes from the project-wide limits. Once a range for picture 7
        // is added, that range decides: 24 to 50 gives level 5 before and 0 after, as it matches
        // none of the exact steps.
        p.PieceRanges.clear();
        p.NumPiecesMin = c.Min;
        p.NumPiecesMax = c.Max;
        EXPECT_EQ(main.Game().ComputeLevel(7), c.Wide) << c.Min << "," << c.Max;
        auto range = std::make_unique<TPieceRange>();
        range->PictureID = 7;
        range->Min = c.Min;
        range->Max = c.Max;
        p.PieceRanges.push_back(std::move(range));
        EXPECT_EQ(main.Game().ComputeLevel(7), c.PerPicture) << c.Min << "," << c.Max << " per picture";
        // As soon as the list has a range, a picture without its own gets 0. The project-wide
        // limits aren't used as a fallback, not even for 201 to 65535, which gives 5 with an empty
        // list.
        EXPECT_EQ(main.Game().ComputeLevel(8), 0) << "no range for the picture";
    }
}

TEST(MainWindowRules, FitRectCentresTheLargestFittingRectangle) {
    // Returned when the source has no width, as in the last case, where no scale can be worked
    // out. Its odd values can't be mistaken for a computed result.
    const TRect unchanged{1, 2, 3, 4};
    struct Case {
        TRect Source, Target, Result;
    };
    // In the first case the scale is 1000 / 200 = 5, the height 500 and the top (1000 - 500) / 2 =
    // 250. In the third the height is 33 in a target 50 high, so the top is 10 + 17 div 2 = 18 and
    // the bottom 51.
    const Case cases[] = {
        {{0, 0, 200, 100}, {0, 0, 1000, 1000}, {0, 250, 1000, 750}},
        {{0, 0, 100, 200}, {0, 0, 1000, 1000}, {250, 0, 750, 1000}},
        {{0, 0, 300, 100}, {10, 10, 110, 60}, {10, 18, 110, 51}}, // 33.33 rounds to 33
        {{0, 0, 3, 2}, {0, 0, 5, 10}, {0, 3, 5, 6}},              // 3.33 -> 3, centred at (10-3) div 2
        {{0, 0, 0, 100}, {0, 0, 50, 50}, unchanged},
    };
    for (const Case& c : cases) {
        const TRect r = FitRect(c.Source, c.Target, unchanged);
        EXPECT_EQ(r.Left, c.Result.Left);
        EXPECT_EQ(r.Top, c.Result.Top);
        EXPECT_EQ(r.Right, c.Result.Right);
        EXPECT_EQ(r.Bottom, c.Result.Bottom);
    }
}

} // namespace
