// Pages, the high-score entry page and the executable writer reached through
// the real main window, started on a package these tests write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fakes/FakeDialogs.h"
#include "fakes/TestTemplates.h"
#include "package/HighScore.h"
#include "package/uExecData.h"
#include "package/uLoadSave.h"
#include "pieces/TemplateGenerator.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"
#include "shell/HtmlTestSupport.h"
#include "shell/QtServices.h"
#include "shell/QtTestSupport.h"
#include "shell/frmHTML.h"
#include "shell/frmMain.h"

namespace fs = std::filesystem;

namespace {

// Each test writes its pages and then a package into one new folder and starts the real main
// window on it. Pages and package lie side by side, so a command names a page by its bare file
// name, such as intro.htm.
class HtmlMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        Dir = FreshTestFolder("velmora-htmlmain");
        Services = std::make_unique<TQtServices>(Dialogs);
    }
    // The window goes first because it was built on Dialogs and runs while Services exist. The
    // short run lets events still queued by its destruction be handled before Services go. Removal
    // errors land in ec, so a leftover file cannot throw out of the teardown.
    void TearDown() override {
        Main.reset();
        RunFor(20);
        Services.reset();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    void WriteFile(const std::string& name, const std::string& text) {
        WriteFileAtomically((Dir / name).string(), text.data(), text.size());
    }

    // Builds a small playable package, lets the test change it, and saves it as game.jsp. The
    // returned path is what Start takes.
    std::string WritePackage(const std::function<void(TJigsawProject2&)>& configure) {
        const std::string libraryPath = WriteSmallTemplateLibrary(Dir);

        TJigsawProject2 p;
        p.Clear();
        p.TemplateLibraryFile = libraryPath;
        p.Title = "Page Test";
        p.WindowMode = 15;
        p.NumPiecesMin = 0;
        p.NumPiecesMax = 24;
        TBitmap32 picture(150, 100);
        // The casts keep only the low eight bits, so the colours repeat in bands: x = 37 gives
        // 259, stored as 3, and y = 52 gives 260, stored as 4.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 150; ++x)
                picture.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 5), uint8_t(x ^ y)));
        TPictureRecord& r = p.AddPicture(pkPuzzle, 1);
        r.Name = "Hills";
        const std::vector<uint8_t> jpeg = EncodeJpeg(picture);
        r.Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
        // The same limits as NumPiecesMin and NumPiecesMax above, set for each range in the list.
        for (auto& range : p.PieceRanges) {
            range->Min = 0;
            range->Max = 24;
        }
        // Called after the defaults and before the save, so a test can override anything set above
        // and its changes still reach the file.
        configure(p);
        const std::string path = (Dir / "game.jsp").string();
        TMemoryStream out;
        p.SaveToStream(out);
        WriteFileAtomically(path, out.Memory(), size_t(out.Size()));
        return path;
    }

    // When the package's start actions show a page, FormCreate does not come back until that page
    // has closed. Main is therefore assigned before FormCreate runs, so that timers set up by the
    // test can reach the window in the meantime.
    TfrmMain& Start(const std::string& package) {
        Main = std::make_unique<TfrmMain>(Dialogs, TStartOptions{"/proc/self/exe", {package}});
        Main->FormCreate();
        RunFor(10);
        return *Main;
    }

    fs::path Dir;
    // Both Services and Main are constructed with it. It is declared ahead of them because members
    // are destroyed in reverse order.
    TFakeDialogs Dialogs;
    std::unique_ptr<TQtServices> Services;
    std::unique_ptr<TfrmMain> Main;
};

// The package has two start actions: 13 shows the page and 12 shows the high scores. The count of
// high-score dialogs must be 0 while the page is up and 1 afterwards, which shows that the second
// action waited for the first.
TEST_F(HtmlMainWindow, AStartUpPageWaitsAndClosesAfterItsFirstCommand) {
    WriteFile("intro.htm",
              "<html><head><title>Welcome</title></head><body>"
              "<p id=pic>CURRENT_BITMAP_NAME</p><a id=new href='ACT_NEW_GAME'>Play</a></body></html>");
    const std::string package = WritePackage([](TJigsawProject2& p) {
        p.StartAction.AddScript().ID = 13;
        p.StartAction.Scripts(0).AddText("intro.htm");
        p.StartAction.AddScript().ID = 12; // runs once the page has closed
    });
    // The starting values here are ones the checks below reject, so the test fails if the timer
    // never gets to drive the page.
    int highScoresWhilePageUp = -1;
    uint8_t stateWhilePageUp = gsStopped;
    bool clockRanWhilePageUp = true;
    QString picture;
    // drives the page while FormCreate waits for it
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // The title turns to Welcome only when the page has loaded, so earlier ticks do nothing
        // and the next one tries again.
        if (!Main || !Main->PageWindow || !Main->PageWindow->isVisible() ||
            Main->PageWindow->windowTitle() != "Welcome")
            return;
        // the game waits behind the page, its clock held at the start
        if (stateWhilePageUp == gsStopped) {
            // Reading the state also marks the measurement as made: once it is no longer
            // gsStopped, this block is not entered again.
            stateWhilePageUp = Main->Game().GameApp->State();
            const int32_t time = Main->Game().GameApp->Time;
            // Longer than one second, so that a clock counting whole seconds would have moved at
            // least once if it were running.
            RunFor(1300);
            clockRanWhilePageUp = Main->Game().GameApp->Time != time;
        }
        // Stopped before the click, so the link is clicked only once.
        driver.stop();
        highScoresWhilePageUp = Dialogs.Count("HighScores");
        picture = Main->PageWindow->RunScript("document.getElementById('pic').textContent").toString();
        EXPECT_TRUE(UserClick(*Main->PageWindow, "new"));
    });
    // Both timers have to be running before Start is called, since nothing after that call runs
    // until the page has closed.
    driver.start();
    // a page that is never driven does not hold the test for ever
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (Main && Main->PageWindow) Main->PageWindow->close();
    });
    guard.start(30000);
    TfrmMain& main = Start(package);
    // Closing only hides the window. The object stays, so its result can still be read here and
    // later commands can use it again.
    ASSERT_TRUE(main.PageWindow);
    EXPECT_EQ(highScoresWhilePageUp, 0);
    EXPECT_EQ(stateWhilePageUp, gsPaused);
    EXPECT_FALSE(clockRanWhilePageUp);
    EXPECT_EQ(picture, "Hills");
    EXPECT_FALSE(main.PageWindow->isVisible());
    EXPECT_EQ(main.PageWindow->ModalResult(), TModalResult::mrOk);
    EXPECT_EQ(Dialogs.Count("HighScores"), 1);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(main.Game().GameApp->State(), gsRunning);

    // later pages do not wait, and a new game hides them
    TScriptParameter page;
    page.AddText("intro.htm");
    TfrmHTML* window = main.PageWindow.get();
    bool complete = false; // the title is still the last page's
    window->OnComplete = [&](TfrmHTML&) { complete = true; };
    // The start actions are over, so this call returns with the page still loading. The window
    // must be the same object as at start-up.
    main.ExecuteCommand(nullptr, 13, page);
    EXPECT_EQ(main.PageWindow.get(), window);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(RunUntil([&] { return complete; }));
    // The callback refers to the local flag, so it is removed as soon as the flag has done its
    // work.
    window->OnComplete = nullptr;
    EXPECT_TRUE(UserClick(*window, "new"));
    ASSERT_TRUE(RunUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(main.Game().GameApp->State(), gsRunning);

    // a size that is not a number is reported and shows nothing
    TScriptParameter bad;
    // The text is split at the commas into page, width and height, and here the width cannot be
    // read as a number.
    bad.AddText("intro.htm,wide,100");
    main.ExecuteCommand(nullptr, 13, bad);
    EXPECT_TRUE(Dialogs.Saw("MessageBox", "'wide' is not a valid integer value"));
    EXPECT_FALSE(window->isVisible());
}

// Command 3 asks before it quits. After a yes, both the main window and the page must be hidden
// and the end of the program requested.
TEST_F(HtmlMainWindow, QuittingClosesThePageWindowsFirst) {
    WriteFile("scores.htm", "<html><head><title>Scores</title></head><body>none yet</body></html>");
    TfrmMain& main = Start(WritePackage([](TJigsawProject2&) {}));
    TScriptParameter page;
    page.AddText("scores.htm");
    main.ExecuteCommand(nullptr, 13, page);
    ASSERT_TRUE(main.PageWindow);
    ASSERT_TRUE(RunUntil([&] { return main.PageWindow->windowTitle() == "Scores"; }));
    ASSERT_TRUE(main.PageWindow->isVisible());
    // Queued before the command runs, because the question is asked and answered inside
    // ExecuteCommand.
    Dialogs.MessageAnswers.push_back(TModalResult::mrYes);
    TScriptParameter none;
    main.ExecuteCommand(nullptr, 3, none);
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.PageWindow->isVisible());
    EXPECT_TRUE(main.TerminateRequested());
}

// The game is saved, its file is altered so that it cannot be played, and then a waiting page asks
// to load it. The failed load must leave the page open for another choice.
TEST_F(HtmlMainWindow, AWaitingPageStaysWhenTheSavedGameItAskedForCannotBePlayed) {
    WriteFile("menu.htm",
              "<html><head><title>Menu</title></head><body><a id=load href='ACT_LOAD_GAME'>Load</a>"
              "<a id=close href='ACT_CLOSE'>Close</a></body></html>");
    TfrmMain& main = Start(WritePackage([](TJigsawProject2&) {}));
    const std::string file = (Dir / "other.jsw").string();
    Dialogs.SaveAnswers.push_back(std::make_pair(file, 1));
    TScriptParameter none;
    main.ExecuteCommand(nullptr, 2, none);
    {
        // Starting from a file the program itself wrote keeps the rest of it well formed, so the
        // load fails over the picture and not over the format.
        TJigsawFile saved;
        saved.LoadFromFile(file);
        saved.PictureID = 999; // no such picture
        saved.KeepRecords = true;
        saved.SaveToFile(file);
    }
    // This answer stays queued until the page's load link opens the file dialog.
    Dialogs.OpenAnswers.push_back(file);

    bool stayedUp = false;
    int step = 0;
    QTimer driver;
    driver.setInterval(20);
    // Works in two steps on separate ticks. Step 0 clicks the load link; step 1 waits until the
    // file dialog has been asked for and a message has been shown, notes whether the page is still
    // up, and clicks close.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        TfrmHTML* page = main.PageWindow.get();
        if (!page || !page->isVisible() || page->windowTitle() != "Menu") return;
        if (step == 0) {
            EXPECT_TRUE(UserClick(*page, "load"));
            step = 1;
        } else if (step == 1 && Dialogs.Count("OpenFile") == 1 && !Dialogs.Messages().empty()) {
            stayedUp = page->isVisible();
            EXPECT_TRUE(UserClick(*page, "close"));
            step = 2;
            driver.stop();
        }
    });
    driver.start();
    // a page that is never driven does not hold the test for ever
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (Main && Main->PageWindow) Main->PageWindow->close();
    });
    guard.start(30000);
    TScriptParameter page;
    page.AddText("menu.htm");
    main.Game().InStartActions = true; // the page waits, as at start-up
    // Blocks until the page closes, which is why the timers were started above. When it returns,
    // step must have reached 2.
    main.ExecuteCommand(nullptr, 13, page);
    main.Game().InStartActions = false;
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(stayedUp);
    EXPECT_NE(Dialogs.Messages().back().find("Unable to load JSW file."), std::string::npos);
    EXPECT_FALSE(main.PageWindow->isVisible());
    // Closed by the user's own link, the page gives mrCancel; a page closed by a command that
    // succeeded gives mrOk, as in the start-up test.
    EXPECT_EQ(main.PageWindow->ModalResult(), TModalResult::mrCancel);
    EXPECT_FALSE(main.Game().CloseHtmlAfterCommand);
    EXPECT_EQ(main.Game().GameApp->State(), gsRunning);
}

// Solving the puzzle leads to the entry page instead of the name dialog. The name typed there must
// reach both the high-score table and the player's name.
TEST_F(HtmlMainWindow, TheEntryPageNamesTheHighScore) {
    WriteFile("entry.htm", "<html><body><form name='ACT_NEW_HIGHSCORE_ENTRY'>"
                           "<input type=text name=HIGHSCORE_ENTRY_NAME value='CURRENT_NAME'>"
                           "<input id=ok type=submit value=OK></form></body></html>");
    TfrmMain& main = Start(WritePackage([](TJigsawProject2& p) {
        p.HtmlEntry = 1;
        p.HtmlShowList = 1;
        p.HtmlEntryPage = "entry.htm";
        p.HtmlWidth = 400;
        p.HtmlHeight = 300;
    }));
    QSize size;
    // The hook gets the entry window before it is used, which is the one chance to drive it. The
    // zero timer puts off the typing and clicking until the completion callback has returned to
    // the event loop.
    main.HtmlEntryPrepare = [&](TfrmHTML& window) {
        window.OnComplete = [&](TfrmHTML& w) {
            w.OnComplete = nullptr;
            QTimer::singleShot(0, &w, [&] {
                size = w.size();
                w.RunScript("document.getElementsByName('HIGHSCORE_ENTRY_NAME')[0].value = 'Ida'; true");
                EXPECT_TRUE(UserClick(w, "ok"));
            });
        };
    };
    ASSERT_TRUE(main.Game().GameApp->Board());
    // Finishing the puzzle sets off the whole win sequence. RunUntil then keeps events going until
    // the entry has arrived in the table.
    main.Game().GameApp->Board()->SolveAll(0);
    ASSERT_TRUE(RunUntil([&] { return main.Game().HighScores->Count(hsVeryEasy) == 1; }));
    EXPECT_EQ(main.Game().HighScores->GetEntry(hsVeryEasy, 0).Name, "Ida");
    EXPECT_EQ(main.Game().PlayerName, "Ida");
    EXPECT_EQ(size, QSize(400, 300));
    EXPECT_EQ(Dialogs.Count("Name"), 0);
    // the list of the entry's category, and the one after the win dialog
    ASSERT_TRUE(RunUntil([&] { return Dialogs.Count("HighScores") == 2; }));
    EXPECT_EQ(Dialogs.LastHighScores.size(), 1u);
}

// Both ways the command can stop early are tried: no image chosen, and an image chosen but an
// output path that cannot be written.
TEST_F(HtmlMainWindow, WritingAnExecutableStartsWithTheImageDialog) {
    TfrmMain& main = Start(WritePackage([](TJigsawProject2&) {}));
    TScriptParameter none;
    // No answer is queued, so the open dialog counts as cancelled and must be the last thing
    // logged.
    main.ExecuteCommand(nullptr, 22, none); // cancelled at once
    EXPECT_EQ(Dialogs.Log.back().Kind, "OpenFile");
    EXPECT_EQ(Dialogs.Log.back().Caption, "Open Image");

    // an output that cannot be written is reported
    const fs::path image = Dir / "mine.jpg";
    // A real, if tiny, JPEG gets the command past the image step, so the error that follows comes
    // from the output path.
    const std::vector<uint8_t> jpeg = EncodeJpeg(TBitmap32(20, 20));
    WriteFileAtomically(image.string(), jpeg.data(), jpeg.size());
    Dialogs.OpenAnswers.push_back(image.string());
    // The folder no-folder does not exist. The last check makes sure that the failed attempt did
    // not create it.
    Dialogs.SaveAnswers.push_back(std::make_pair((Dir / "no-folder" / "game.exe").string(), 1));
    main.ExecuteCommand(nullptr, 22, none);
    EXPECT_EQ(Dialogs.Log.back().Kind, "MessageBox");
    EXPECT_EQ(Dialogs.Log.back().Type, TMsgDlgType::mtError);
    EXPECT_FALSE(fs::exists(Dir / "no-folder"));
}

} // namespace
