// Starting the player on a saved game: the game is recognised by its content,
// its package is the player's own or the one the saved game names, and the
// game is rebuilt as the open command rebuilds it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "fakes/FakeDialogs.h"
#include "fakes/TestTemplates.h"
#include "package/ExeOutput.h"
#include "package/uLoadSave.h"
#include "pieces/TemplateGenerator.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"
#include "shell/QtServices.h"
#include "shell/QtTestSupport.h"
#include "shell/frmMain.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(path.string(), bytes.data(), bytes.size());
}

// The defaulted comparison lets EXPECT_EQ compare whole lists of places, so a reopened game
// matches only if the coordinates of each piece are equal.
struct TPiecePlace {
    int32_t X, Y;
    bool operator==(const TPiecePlace&) const = default;
};

// Each test plays a game in one window, closes it with Stop, then starts a second window on the
// saved file and compares the two. The folder and the fake dialogs outlive both windows, so files,
// queued answers and logged calls carry over from one start to the next.
class OpenSavedFile : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        Dir = FreshTestFolder("velmora-savedfile");
        Services = std::make_unique<TQtServices>(Dialogs);
    }
    void TearDown() override {
        // The window goes before the services and the folder goes last. The error_code form of
        // remove_all keeps a failed removal from throwing out of the teardown.
        Stop();
        Services.reset();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // Two puzzle pictures (IDs 1 and 2), chosen from the chooser.
    std::vector<uint8_t> PackageBytes() {
        const fs::path libraryFile = WriteSmallTemplateLibrary(Dir);

        TJigsawProject2 p;
        MakeFlowTestProject(p, libraryFile.string(), 2, "Saved File Test");
        return p.SaveToBytes();
    }
    std::string WritePackage() {
        const fs::path path = Dir / "game.jsp";
        WriteBytes(path, PackageBytes());
        return path.string();
    }
    // A game executable: some player bytes with the package behind them.
    std::string WriteGameExecutable() {
        const fs::path path = Dir / "game-exe";
        // Only the first four bytes follow the ELF format. The file is never run; its path is
        // handed to Start as the player's own path, so it only has to carry a package.
        const std::vector<uint8_t> bare = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8};
        WriteBytes(path, AssembleExecutableBytes(bare, PackageBytes(), {}));
        return path.string();
    }

    // Stands in for launching the program: exePath plays the path of the running player and args
    // its command line. Events are run before and after FormCreate, so work queued by either step
    // can finish before a test looks at the window. Call Stop before starting again; the returned
    // reference dies with Main.
    TfrmMain& Start(const std::string& exePath, std::vector<std::string> args) {
        Main = std::make_unique<TfrmMain>(Dialogs, TStartOptions{exePath, std::move(args)});
        RunFor(10);
        Main->FormCreate();
        RunFor(10);
        return *Main;
    }
    void Stop() {
        Main.reset();
        RunFor(20);
    }

    // Null when there is no window or no game. Places uses the result unchecked, so the tests
    // assert Board() before comparing a reopened game.
    TQXJigsawBoard* Board() { return Main && Main->Game().GameApp ? Main->Game().GameApp->Board() : nullptr; }
    bool Running() { return Main && Main->Game().GameApp && Main->Game().GameApp->State() == gsRunning; }
    void Command(int32_t number) {
        TScriptParameter none;
        Main->ExecuteCommand(nullptr, number, none);
    }
    // Goes row by row, so with 4 columns the piece at row 1, column 2 has index 6. Piece takes the
    // column first.
    std::vector<TPiecePlace> Places() {
        std::vector<TPiecePlace> out;
        for (int32_t r = 0; r < Board()->RowCount(); ++r)
            for (int32_t c = 0; c < Board()->ColCount(); ++c)
                out.push_back({Board()->Piece(c, r).X, Board()->Piece(c, r).Y});
        return out;
    }

    // Plays picture 2 of the running game, lays one piece and saves the game
    // under a name that does not say what it is; the pieces' places then.
    std::vector<TPiecePlace> PlayAndSave(const std::string& file) {
        TScriptParameter second;
        // The parameter counts pictures from 0, so 1 selects the picture with ID 2, as checked
        // below.
        second.AddInteger(1);
        Main->ExecuteCommand(nullptr, 14, second);
        EXPECT_EQ(Main->Game().PictureID, 2u);
        Command(10);
        // The command leaves the board busy for a while. Saving waits for it to settle, so that
        // the places returned at the end are the ones in the file.
        EXPECT_TRUE(RunUntil([&] { return !Board()->IsBusy(); }));
        // The answer has to be queued before the save command asks for a file name.
        Dialogs.SaveAnswers.push_back(std::make_pair(file, 1));
        Command(2);
        EXPECT_TRUE(Dialogs.Saw("MessageBox", "Game is successfully saved into file " + file));
        return Places();
    }
    void SetExePath(const std::string& file, const std::string& exePath) {
        TJigsawFile saved;
        saved.LoadFromFile(file);
        saved.ExePath = exePath;
        saved.KeepRecords = true;
        saved.SaveToFile(file);
    }
    // Reads the file itself and not the window, so it also works after Stop.
    std::string ExePathOf(const std::string& file) {
        TJigsawFile saved;
        saved.LoadFromFile(file);
        return saved.ExePath;
    }

    // Members are destroyed in reverse order, so Dialogs outlives Services and Main, which are
    // both built with it.
    fs::path Dir;
    TFakeDialogs Dialogs;
    std::unique_ptr<TQtServices> Services;
    std::unique_ptr<TfrmMain> Main;
};

TEST_F(OpenSavedFile, ASavedGameOpensOnThePackageItNamesAndIsNeverDeleted) {
    const std::string package = WritePackage();
    // On Linux this path leads to the running test program, which serves as a player without a
    // package of its own.
    Start("/proc/self/exe", {package});
    const std::string file = (Dir / "my-game.dat").string();
    const std::vector<TPiecePlace> places = PlayAndSave(file);
    // Read now, because Board() is null once the window is stopped.
    const int cols = Board()->ColCount(), rows = Board()->RowCount();
    // started on a package file, the saved game names that file
    EXPECT_EQ(ExePathOf(file), package);
    Stop();

    // from another folder, with the delete switch
    const fs::path before = fs::current_path();
    fs::current_path(Dir / "documents");
    // Drops the "successfully saved" message of the first session, which would otherwise show up
    // in Messages() below.
    Dialogs.Log.clear();
    TfrmMain& main = Start("/proc/self/exe", {file, "-T"});
    fs::current_path(before);
    EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{});
    EXPECT_EQ(Dialogs.Count("ChoosePicture"), 0); // the saved game is the first game
    EXPECT_EQ(main.Game().PictureID, 2u);
    ASSERT_TRUE(Board());
    EXPECT_EQ(Board()->ColCount(), cols);
    EXPECT_EQ(Board()->RowCount(), rows);
    // Equal places, including the piece laid before saving, show that the layout was restored and
    // not dealt anew.
    EXPECT_EQ(Places(), places);
    EXPECT_TRUE(Running());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(fs::exists(package));

    // saved again, it still names the package
    const std::string again = (Dir / "again.jsw").string();
    // This session was started with the saved game as its argument, so the package path can only
    // have come from that file.
    Dialogs.SaveAnswers.push_back(std::make_pair(again, 1));
    Command(2);
    EXPECT_EQ(ExePathOf(again), package);
}

TEST_F(OpenSavedFile, AGameExecutableIsFoundByThePathOrUsesItsOwnPackage) {
    const std::string exe = WriteGameExecutable();
    Start(exe, {});
    ASSERT_TRUE(Main->Game().PackageEmbedded);
    const std::string file = (Dir / "exe-game.jsw").string();
    const std::vector<TPiecePlace> places = PlayAndSave(file);
    EXPECT_EQ(ExePathOf(file), exe);
    Stop();

    // the bare player finds the executable's package through the saved game
    Dialogs.Log.clear();
    TfrmMain& main = Start("/proc/self/exe", {file});
    EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{});
    EXPECT_TRUE(main.Game().PackageEmbedded);
    EXPECT_EQ(main.Game().PictureID, 2u);
    ASSERT_TRUE(Board());
    EXPECT_EQ(Places(), places);
    EXPECT_TRUE(Running());
    Stop();

    // a game executable plays the saved game on its own package, whatever
    // the file names
    SetExePath(file, (Dir / "gone" / "elsewhere").string());
    Dialogs.Log.clear();
    Start(exe, {file, "-T"});
    EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{});
    EXPECT_EQ(Main->Game().PictureID, 2u);
    ASSERT_TRUE(Board());
    EXPECT_EQ(Places(), places);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(OpenSavedFile, APackageThatCannotBeFoundIsNamedAndTheWindowStaysEmpty) {
    const std::string package = WritePackage();
    Start("/proc/self/exe", {package});
    const std::string file = (Dir / "lost.jsw").string();
    // Only the file matters here; the places are not compared.
    PlayAndSave(file);
    Stop();
    const std::string junk = (Dir / "junk.bin").string();
    WriteBytes(junk, {'n', 'o', 't', ' ', 'a', ' ', 'g', 'a', 'm', 'e'});

    // Message is the complete text expected, and it must be the only message shown.
    struct Case {
        const char* Name;
        std::string ExePath;
        std::string Message;
    };
    const std::string prefix = "Unable to open saved game " + file + ": ";
    const std::string missing = (Dir / "moved" / "game.jsp").string();
    // The folder exists and is still reported as not found. The junk file gets past that check and
    // fails on reading, so its message ends with the reader's own error.
    const Case cases[] = {
        {"missing", missing, prefix + "its game " + missing + " was not found."},
        {"a folder", Dir.string(), prefix + "its game " + Dir.string() + " was not found."},
        {"unnamed", "", prefix + "it does not name the game it belongs to."},
        {"not a package", junk,
         prefix + "its game " + junk + " cannot be read. Stream data contains invalid project format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round rewrites the same saved game with another path; the rest of its content stays
        // as played.
        SetExePath(file, c.ExePath);
        Dialogs.Log.clear();
        Start("/proc/self/exe", {file, "-T"});
        EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{c.Message});
        EXPECT_FALSE(Board());
        // The failed open leaves the player running with no board, and the saved game survives the
        // delete switch.
        EXPECT_FALSE(Main->TerminateRequested());
        EXPECT_TRUE(fs::exists(file));
        Stop();
    }
}

TEST_F(OpenSavedFile, ASavedGameThatCannotBeRestoredGivesTheOpenMessageThenANewGame) {
    const std::string exe = WriteGameExecutable();
    Start(exe, {});
    const std::string file = (Dir / "other.jsw").string();
    PlayAndSave(file);
    Stop();
    {
        TJigsawFile saved;
        saved.LoadFromFile(file);
        // The package holds only IDs 1 and 2, so it is found and read but the saved picture is not
        // in it.
        saved.PictureID = 999;
        saved.KeepRecords = true;
        saved.SaveToFile(file);
    }
    Dialogs.Log.clear();
    // Queued before Start because the chooser already opens during it. Index 0 picks the picture
    // with ID 1, which tells the new game from the saved one, played on picture 2.
    Dialogs.ChooseAnswers.push_back({TModalResult::mrOk, 0});
    Start(exe, {file});
    EXPECT_EQ(Dialogs.Messages(),
              std::vector<std::string>{"Unable to load JSW file. " + file +
                                       " was not generated by this application or image used for jigsaw "
                                       "pieces and/or total pieces have changed. This may lead to "
                                       "incorrect result."});
    EXPECT_EQ(Dialogs.Count("ChoosePicture"), 1);
    EXPECT_EQ(Main->Game().PictureID, 1u);
    EXPECT_TRUE(Running());
}

} // namespace
