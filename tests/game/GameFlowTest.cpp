// The game flow without a window system: small packages these tests write,
// the dialogs answered by script, a game window that records what it is
// asked, timers fired by hand.
#include "game/GameFlow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "fakes/FakeDialogs.h"
#include "fakes/FakeGameWindow.h"
#include "fakes/FakeGui.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"
#include "fakes/TestTemplates.h"
#include "gui/uQXGraphicEngine.h"
#include "package/HighScore.h"
#include "package/PackageSource.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

// Runs the real TGameFlow against fakes for services, media devices, dialogs and window. A test
// queues the dialog answers, starts a package it has written, sends commands or plays on with
// Play, then looks at the flow, the window and the dialog log. Game time passes where Play moves
// the timers on, so between such calls the game stands still.
class GameFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id and the counter keep folders apart between tests in one process and
        // between test processes running side by side.
        Dir = fs::temp_directory_path() /
              ("velmora-gameflow-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::remove_all(Dir);
        fs::create_directories(Dir / "documents");
        // Score files go to the documents folder, so this keeps the tests away from the user's
        // own.
        setenv("XDG_DOCUMENTS_DIR", (Dir / "documents").c_str(), 1);
    }
    void TearDown() override {
        // Destroying the flow writes the high-score table, so this must come before its folder is
        // removed.
        Flow.reset();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // A package with pictureCount puzzle pictures (IDs 1, 2, 3...) of the
    // fewest pieces.
    std::string WritePackage(int pictureCount, const std::function<void(TJigsawProject2&)>& configure = {}) {
        TJigsawProject2 p;
        MakeFlowTestProject(p, WriteSmallTemplateLibrary(Dir), pictureCount, "Flow Test");
        // Runs after the default content is in place, so it can override it; calling an empty
        // std::function would throw.
        if (configure) configure(p);
        const std::string path = (Dir / "game.jsp").string();
        TMemoryStream out;
        p.SaveToStream(out);
        WriteFileAtomically(path, out.Memory(), size_t(out.Size()));
        return path;
    }

    TGameFlow& Start(const std::string& package) {
        StartWithOptions({package});
        // Carries out what was posted to the window during FormCreate; tests that call
        // StartWithOptions directly see the state before that.
        Window.RunPosted();
        return *Flow;
    }
    // The flow created as the program starts it, with these arguments.
    void StartWithOptions(std::vector<std::string> arguments) {
        // Assignment would destroy an old flow only after building the new one, so a test that
        // starts more than once resets Flow in between.
        Flow = std::make_unique<TGameFlow>(Window, &Dialogs,
                                           TStartOptions{RunningExecutableLink, std::move(arguments)});
        // Linked before FormCreate, so the window can reach the flow while the first game is being
        // set up.
        Window.Flow = Flow.get();
        Flow->FormCreate();
    }

    TQXJigsawBoard* Board() { return Flow && Flow->GameApp ? Flow->GameApp->Board() : nullptr; }
    bool Running() { return Flow && Flow->GameApp && Flow->GameApp->State() == gsRunning; }

    // Lets the game's timers run until pred holds (at most a minute of game
    // time): the clock and, by hand, the board's animation.
    bool Play(const std::function<bool()>& pred) {
        // 6000 passes of 10 ms make the minute. The condition is tested before a pass, so one that
        // already holds costs no game time.
        for (int i = 0; i < 6000 && !pred(); ++i) {
            Fakes.WindowTimers.ElapseAll(10);
            // Looked up on each pass, because a timer or a posted call may have replaced or
            // removed the board.
            if (TQXJigsawBoard* board = Board()) {
                TQXThreadTimer& animation = board->AnimationTimer();
                // No main loop runs here to deliver the animation's ticks, so its handler is
                // called directly, and just while the timer is enabled.
                if (animation.Enabled() && animation.OnTimer) animation.OnTimer(&animation);
            }
            Window.RunPosted();
        }
        return pred();
    }

    // Solves the puzzle as a player's own moves would, and handles the win.
    void WinCleanly() {
        ASSERT_TRUE(Board());
        // The dialog log keeps growing, so a win is recognised by the count rising above this
        // value.
        const int wins = Dialogs.Count("Win");
        Board()->SolveAll(0);
        // A failure here leaves WinCleanly but not the test that called it.
        ASSERT_TRUE(Play([&] { return Dialogs.Count("Win") > wins; })) << "no win";
    }

    void Command(int32_t number, void* sender = nullptr) {
        TScriptParameter none;
        // The command may finish through posted calls, which the next line runs before the test
        // looks at the result.
        Flow->ExecuteCommand(sender, number, none);
        Window.RunPosted();
    }

    fs::path Dir;
    // The fakes are declared before Flow and so are destroyed after it; the flow was given Window
    // and Dialogs and may use them until its end.
    TFakeServices Fakes;
    TFakeMediaDevices Devices;
    TFakeDialogs Dialogs;
    TFakeGameWindow Window;
    std::unique_ptr<TGameFlow> Flow;
};

TEST_F(GameFlowTest, TheFirstGameStartsInTheShownWindowWithTheProjectsTitleAndLayout) {
    TGameFlow& flow = Start(WritePackage(1, [](TJigsawProject2& p) { p.StartSkinIndex = 0; }));
    EXPECT_EQ(Dialogs.Count("ChoosePicture"), 0);
    EXPECT_TRUE(Window.Shown);
    EXPECT_EQ(Window.Title, "Flow Test");
    EXPECT_EQ(flow.AppTitle, "Flow Test");
    EXPECT_EQ(Window.Layouts, 1);
    EXPECT_EQ(flow.PictureID, 1u);
    EXPECT_TRUE(Running());
    ASSERT_TRUE(Board());
    EXPECT_GT(Board()->PieceCount(), 1);
    // the clock reaches the window
    Play([&] { return !Window.Clock.empty(); });
    // The seconds are left out of the comparison, since Play stops at whichever clock text arrives
    // first.
    EXPECT_EQ(Window.Clock.substr(0, 6), "00:00:");
}

TEST_F(GameFlowTest, TheQuitQuestionDuringTheStartUpActionsDecides) {
    for (const TModalResult answer : {TModalResult::mrNo, TModalResult::mrYes}) {
        SCOPED_TRACE(answer == TModalResult::mrYes ? "Yes" : "No");
        // The first round's flow has to be gone before the fake window and dialogs serve the
        // second.
        Flow.reset();
        Dialogs.MessageAnswers = {answer};
        TGameFlow& flow = Start(WritePackage(1, [](TJigsawProject2& p) {
            p.StartAction.AddScript().ID = 3; // exit, asking first
        }));
        EXPECT_TRUE(Dialogs.Saw("MessageBox", "Quit Flow Test?"));
        // Yes sets both flags; No drops the request and the game starts as usual.
        const bool quit = answer == TModalResult::mrYes;
        EXPECT_EQ(flow.TerminateRequested(), quit);
        EXPECT_EQ(flow.ExitRequested, quit);
        EXPECT_EQ(Running(), !quit);
    }
}

TEST_F(GameFlowTest, StartUpActionsRunAndAnExitAmongThemEndsTheProgram) {
    TGameFlow& flow = Start(WritePackage(1, [](TJigsawProject2& p) {
        p.StartAction.AddScript().ID = 16; // exit without asking
        p.StartAction.AddScript().ID = 12; // high-score list: still runs
    }));
    // The exit does not cut the action list short, which is why the score list appears although
    // the exit stands first.
    EXPECT_TRUE(flow.ExitRequested);
    EXPECT_TRUE(flow.TerminateRequested());
    EXPECT_EQ(Dialogs.Count("HighScores"), 1);
    EXPECT_FALSE(Dialogs.Saw("MessageBox", "Quit Flow Test?"));
}

TEST_F(GameFlowTest, ABrokenPackageIsReportedAndLeavesTheWindowEmpty) {
    const std::string path = (Dir / "broken.jsp").string();
    const std::string junk = "not a package at all";
    WriteFileAtomically(path, junk.data(), junk.size());
    StartWithOptions({path, "-T"});
    EXPECT_EQ(Dialogs.Count("MessageBox"), 1);
    EXPECT_FALSE(Flow->Project && Board());
    // a package that failed to load is not deleted
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(GameFlowTest, APackageFileWithTheDeleteSwitchIsDeletedOnceLoaded) {
    const std::string path = WritePackage(1);
    StartWithOptions({path, "-T"});
    EXPECT_TRUE(Board());
    // The board exists although the file is gone: play does not need the package on disk any more.
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(GameFlowTest, PackagesThatCannotBePlayedEndTheProgramWithTheirMessage) {
    struct Case {
        const char* Name;
        int Pictures;
        std::function<void(TJigsawProject2&)> Configure;
        const char* Message;
    };
    // The second case has a picture, but a wallpaper does not count as one to play.
    const Case cases[] = {
        {"no pictures", 0, {}, "Project doesn't contain any bitmap."},
        {"wallpapers only", 0,
         [](TJigsawProject2& p) {
             const std::vector<uint8_t> jpeg = EncodeJpeg(FlowTestPicture(64, 64, 1));
             p.AddPicture(pkWallpaper, 0x10000).Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
         },
         "Project doesn't contain any bitmap."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Messages() is compared as a whole below, so entries of the previous case must go.
        Dialogs.Log.clear();
        Start(WritePackage(c.Pictures, c.Configure));
        EXPECT_TRUE(Flow->TerminateRequested());
        EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{c.Message});
        Flow.reset();
    }
}

TEST_F(GameFlowTest, SequentialPlayRunsThroughThePicturesThenOffersToStartAgain) {
    TGameFlow& flow = Start(WritePackage(3, [](TJigsawProject2& p) { p.PlayOrder = 1; }));
    // Two answers for three pictures: the win on the last one brings the message-box question
    // instead.
    Dialogs.NextPictureAnswers = {TModalResult::mrOk, TModalResult::mrOk};
    WinCleanly();
    EXPECT_EQ(flow.PictureID, 2u);
    EXPECT_TRUE(Running());
    WinCleanly();
    EXPECT_EQ(flow.PictureID, 3u);
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    WinCleanly();
    EXPECT_EQ(Dialogs.Count("NextPicture"), 2);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "No more image to play. Play again from first image?"));
    EXPECT_EQ(flow.PictureID, 1u);
    // The index counts from 0 while picture IDs count from 1.
    EXPECT_EQ(flow.SequenceIndex, 0);
    EXPECT_EQ(Dialogs.LastWin.Caption, "Win");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "You Win!");

    // "Stop" at the next picture: the window closes without the quit question
    Dialogs.NextPictureAnswers = {TModalResult::mrCancel};
    WinCleanly();
    EXPECT_TRUE(Window.Closed);
    EXPECT_TRUE(Window.Quitted);
    EXPECT_TRUE(flow.CloseWithoutConfirm);
    // rfind with position 0 matches at the start alone, so this tests for the prefix "Quit".
    for (const std::string& text : Dialogs.Messages())
        EXPECT_EQ(text.rfind("Quit", 0), std::string::npos) << text;
}

TEST_F(GameFlowTest, ACleanWinEntersTheTableWhichIsWrittenAtExitAndACheatWinDoesNot) {
    Dialogs.NameAnswers.push_back("Ann");
    Start(WritePackage(1));
    WinCleanly();
    EXPECT_EQ(Flow->PlayerName, "Ann");
    EXPECT_EQ(Flow->ScoreLevel, hsVeryEasy);
    ASSERT_EQ(Dialogs.LastHighScores.size(), 1u);
    const fs::path file = Dir / "documents" / "JigsawHighScore.dat";
    // The win changed the table in memory; the write comes with the destruction of the flow below.
    EXPECT_FALSE(fs::exists(file));

    // one piece solved by the game: named in the win, no name asked
    Command(15);
    Command(10);
    EXPECT_EQ(Flow->CheatCount, 1);
    // The solved piece moves by animation, so the board must come to rest before the remaining
    // pieces are solved.
    ASSERT_TRUE(Play([&] { return !Board()->IsBusy(); }));
    WinCleanly();
    EXPECT_EQ(Dialogs.LastWin.Caption, "Win with cheat");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "You win but you cheat 1X");
    EXPECT_EQ(Dialogs.Count("Name"), 1);
    EXPECT_EQ(Flow->CheatCount, 0);

    Flow.reset();
    ASSERT_TRUE(fs::exists(file));
    THighScore table;
    table.LoadFromFile(file.string());
    ASSERT_EQ(table.Count(hsVeryEasy), 1);
    EXPECT_EQ(table.GetEntry(hsVeryEasy, 0).Name, "Ann");
}

TEST_F(GameFlowTest, SequentialPlayRunsThroughThreePicturesThenOffersToStartAgain) {
    TGameFlow& flow = Start(WritePackage(3, [](TJigsawProject2& p) { p.PlayOrder = 1; }));
    EXPECT_EQ(flow.PictureID, 1u);

    Dialogs.NextPictureAnswers = {TModalResult::mrOk, TModalResult::mrOk};
    WinCleanly();
    EXPECT_EQ(Dialogs.Count("NextPicture"), 1);
    EXPECT_EQ(flow.PictureID, 2u);
    EXPECT_TRUE(Running());
    WinCleanly();
    EXPECT_EQ(flow.PictureID, 3u);

    // This question appears after the third win because index 2 was the last; the NextPicture
    // count therefore stays at 2.
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    WinCleanly();
    EXPECT_EQ(Dialogs.Count("NextPicture"), 2);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "No more image to play. Play again from first image?"));
    EXPECT_EQ(flow.PictureID, 1u);
    EXPECT_EQ(flow.SequenceIndex, 0);
    EXPECT_TRUE(Running());
    EXPECT_EQ(Dialogs.LastWin.Caption, "Win");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "You Win!");
}

TEST_F(GameFlowTest, ACleanWinEntersTheTableAndTheFileIsWrittenAtExit) {
    Dialogs.NameAnswers.push_back("Ann");
    Start(WritePackage(1, [](TJigsawProject2& p) { p.PlayOrder = 0; }));
    WinCleanly();
    EXPECT_EQ(Dialogs.Count("Name"), 1);
    EXPECT_EQ(Flow->PlayerName, "Ann");
    EXPECT_EQ(Flow->ScoreLevel, hsVeryEasy);
    // the list shown after the win dialog holds the new entry
    ASSERT_EQ(Dialogs.LastHighScores.size(), 1u);
    EXPECT_EQ(Dialogs.LastHighScores[0].Name, "Ann");
    const fs::path file = Dir / "documents" / "JigsawHighScore.dat";
    EXPECT_FALSE(fs::exists(file));

    Flow.reset();
    ASSERT_TRUE(fs::exists(file));
    THighScore table;
    table.LoadFromFile(file.string());
    ASSERT_EQ(table.Count(hsVeryEasy), 1);
    EXPECT_EQ(table.GetEntry(hsVeryEasy, 0).Name, "Ann");
}

TEST_F(GameFlowTest, AHostileScoreFileStaysInTheDocumentsFolder) {
    // a table outside the documents folder that the package names
    const fs::path victim = Dir / "victim_profile";
    THighScore theirs;
    theirs.AddEntry({"Eve", 5, hsVeryEasy});
    theirs.SaveToFile(victim.string());
    // Kept for a byte comparison at the end, which would reveal a changed table at the path the
    // package names.
    const std::vector<uint8_t> victimBytes = ReadFileBytes(victim.string());
    // what a save killed in the middle left in the documents folder
    const fs::path stale = Dir / "documents" / "JigsawHighScore.dat.Ab12Cd";
    WriteFileAtomically(stale.string(), "x", 1);
    // Two minutes of age mark it as left over; a fresh file of this kind could belong to a save in
    // progress.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::minutes(2));

    Dialogs.NameAnswers.push_back("Ann");
    Start(WritePackage(1, [](TJigsawProject2& p) {
        p.PlayOrder = 0;
        // Taken relative to the documents folder, this path would lead to the file made above; the
        // flow uses the default name in that folder instead.
        p.HighScoreFileName = "../victim_profile";
    }));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(Flow->HighScores->Count(hsVeryEasy), 0); // Eve's table was not read
    WinCleanly();
    Flow.reset();
    EXPECT_EQ(ReadFileBytes(victim.string()), victimBytes);
    THighScore ours;
    ours.LoadFromFile((Dir / "documents" / "JigsawHighScore.dat").string());
    ASSERT_EQ(ours.Count(hsVeryEasy), 1);
    EXPECT_EQ(ours.GetEntry(hsVeryEasy, 0).Name, "Ann");
}

TEST_F(GameFlowTest, AFifoAtTheScoreFileHoldsNothingUpAndStays) {
    const fs::path fifo = Dir / "documents" / "JigsawHighScore.dat";
    // Opening a FIFO for reading normally blocks until a writer comes, so a plain read of the
    // score file at start would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Start(WritePackage(1, [](TJigsawProject2& p) { p.PlayOrder = 0; }));
    EXPECT_TRUE(Running());
    WinCleanly();
    EXPECT_EQ(Dialogs.Count("Name"), 1);
    Flow.reset();
    // symlink_status looks at the entry itself without opening it. Saving by renaming a new file
    // over this path would have replaced the FIFO.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

TEST_F(GameFlowTest, HighScoresSwitchedOffAskNoNameShowNoListAndWriteNothing) {
    Start(WritePackage(1, [](TJigsawProject2& p) { p.Flags |= pfHighScoresOff; }));
    WinCleanly();
    EXPECT_EQ(Dialogs.Count("Name"), 0);
    EXPECT_EQ(Dialogs.Count("HighScores"), 0);
    Flow.reset();
    EXPECT_FALSE(fs::exists(Dir / "documents" / "JigsawHighScore.dat"));
}

TEST_F(GameFlowTest, ACheatWinNamesTheCountAndEntersNoScore) {
    Start(WritePackage(1));
    ASSERT_TRUE(Board());
    Command(10); // one piece solved by the game
    EXPECT_EQ(Flow->CheatCount, 1);
    ASSERT_TRUE(Play([&] { return !Board()->IsBusy(); }));
    WinCleanly();
    EXPECT_EQ(Dialogs.LastWin.Caption, "Win with cheat");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "You win but you cheat 1X");
    EXPECT_EQ(Dialogs.LastWin.BigLabelSize, 16);
    EXPECT_EQ(Dialogs.Count("Name"), 0);
    // The count belongs to one game and is back at 0 once the win is handled.
    EXPECT_EQ(Flow->CheatCount, 0);
}

TEST_F(GameFlowTest, ACountDownThatRunsOutLosesAndStopCloses) {
    Start(WritePackage(1, [](TJigsawProject2& p) {
        p.CountDown = true;
        p.TimeLimit = 1;
    }));
    ASSERT_TRUE(Play([&] { return Dialogs.Count("Win") == 1; }));
    EXPECT_EQ(Dialogs.LastWin.Caption, "Lose");
    EXPECT_EQ(Dialogs.LastWin.BigLabel, "You Lose!");
    // The clock shows elapsed time, not the time left: 1 second at a limit of 1.
    EXPECT_EQ(Dialogs.LastWin.ClockText, "00:00:01");
    EXPECT_FALSE(Dialogs.LastWin.PrintVisible);
    // No answer is queued for this dialog, and the default reply acts as Stop, so the window
    // closes.
    EXPECT_EQ(Dialogs.Count("PlayAgain"), 1);
    EXPECT_TRUE(Window.Closed);
    EXPECT_FALSE(Dialogs.Saw("MessageBox", "Quit Flow Test?"));
}

TEST_F(GameFlowTest, SaveThenOpenRestoresTheGameAndItsLevel) {
    TGameFlow& flow = Start(WritePackage(2, [](TJigsawProject2& p) { p.PlayOrder = 1; }));
    ASSERT_TRUE(Board());
    // Noted now, because starting another picture changes the game these values come from.
    const int pieces = Board()->PieceCount();
    const uint8_t level = flow.GameApp->Difficulty();
    const std::string file = (Dir / "documents" / "game.jsw").string();
    Dialogs.SaveAnswers.push_back(std::make_pair(file, 1));
    Command(2);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Game is successfully saved into file " + file));

    // another picture, then the saved game again
    flow.SequenceIndex = 1;
    Command(15);
    EXPECT_EQ(flow.PictureID, 2u);
    Dialogs.OpenAnswers.push_back(file);
    Command(1);
    EXPECT_EQ(flow.PictureID, 1u);
    ASSERT_TRUE(Board());
    EXPECT_EQ(Board()->PieceCount(), pieces);
    EXPECT_EQ(flow.GameApp->Difficulty(), level);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(Window.Shown);
}

TEST_F(GameFlowTest, CommandsOfTheRunningGame) {
    TGameFlow& flow = Start(WritePackage(2, [](TJigsawProject2& p) { p.PlayOrder = 1; }));
    // Its address alone matters: the flow hands the sender back to the window to say which control
    // gets the check mark.
    int sender = 0;
    // pause: playing commands do nothing meanwhile
    Command(24, &sender);
    EXPECT_EQ(flow.GameApp->State(), gsPaused);
    ASSERT_FALSE(Window.Checks.empty());
    EXPECT_EQ(Window.Checks.back(), std::make_pair(static_cast<void*>(&sender), true));
    // Command 10 would raise CheatCount in a running game.
    Command(10);
    EXPECT_EQ(flow.CheatCount, 0);
    Command(24, &sender);
    EXPECT_TRUE(Running());

    // a picture number that names no picture keeps the game
    TScriptParameter bad;
    bad.AddInteger(7);
    flow.ExecuteCommand(nullptr, 14, bad);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "Invalid picture index."));
    EXPECT_EQ(flow.PictureID, 1u);

    // the open commands take exactly one text
    TScriptParameter address;
    address.AddText("https://example.org/");
    flow.ExecuteCommand(nullptr, 17, address);
    flow.ExecuteCommand(nullptr, 11, address);
    // The same parameter now holds two texts, so the next call must open nothing; the list below
    // has two entries, not three.
    address.AddText("more");
    flow.ExecuteCommand(nullptr, 11, address);
    EXPECT_EQ(Window.Opened, (std::vector<std::string>{"!https://example.org/", "https://example.org/"}));

    // a new difficulty restarts the same picture at the new range
    Dialogs.DifficultyAnswers.push_back(std::make_pair(0, 24));
    Command(23);
    EXPECT_EQ(flow.PictureID, 1u);
    EXPECT_TRUE(Running());

    // the quit question decides
    Dialogs.MessageAnswers.push_back(TModalResult::mrNo);
    Command(3);
    EXPECT_FALSE(Window.Closed);
    EXPECT_TRUE(Running());
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    Command(3);
    EXPECT_TRUE(Window.Closed);
    EXPECT_TRUE(flow.TerminateRequested());
}

TEST_F(GameFlowTest, PhotoAidsDoNothingInAPackageGame) {
    Start(WritePackage(2));
    TQXJigsawBoard* board = Board();
    ASSERT_TRUE(board);
    // a move of the player's: a photo board would now have a step to undo
    const TPiece& p = board->Piece(0, 0);
    // The middle of the piece as drawn, whose width and height depend on its rotation.
    const int x = p.X + p.ImageWidth(p.Rotation) / 2, y = p.Y + p.ImageHeight(p.Rotation) / 2;
    bool handled = false, repaint = false;
    board->MouseDown(TQXLayerButton::lbLeft, 0, x, y, handled, repaint);
    board->MouseMove(0, x + 15, y + 9, handled, repaint);
    board->MouseUp(TQXLayerButton::lbLeft, 0, x + 15, y + 9, handled, repaint);
    // Gives the gather command marked pieces to work on, so that its having no effect is
    // meaningful.
    board->MarkAll();
    TPieceStates before;
    // Taken after the drag, so the comparison covers the commands alone.
    board->GetPieceStates(before);
    const bool clockStopped = Flow->GameApp->ClockStopped;
    for (int32_t command : {cmdUndo, cmdRedo, cmdEdgesToBorder, cmdGatherMarked, cmdScatterLoose})
        Command(command);
    TPieceStates after;
    board->GetPieceStates(after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Flow->GameApp->ClockStopped, clockStopped);
    // The drag above left no history either, so undo had nothing to take back.
    EXPECT_FALSE(board->History().CanUndo());
}

} // namespace
