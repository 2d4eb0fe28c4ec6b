// Writing a game executable from the running game, with the dialogs answered
// by script; the written game is then started the way the player starts it.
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
#include "fakes/ScopedEnv.h"
#include "fakes/TestTemplates.h"
#include "package/ExeOutput.h"
#include "package/PackageSource.h"
#include "package/PeTestImage.h"
#include "package/uExecData.h"
#include "package/uExtImgs.h"
#include "pieces/TemplateGenerator.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"
#include "shell/ExeWriter.h"
#include "shell/GameDialog.h"
#include "shell/QtServices.h"
#include "shell/QtTestSupport.h"
#include "shell/frmMain.h"

namespace fs = std::filesystem;

namespace {

// Makes a picture in which neighbouring pixels differ, so shifted or swapped pixels show up. The
// channels wrap at 256 through the casts, and the seed moves red and green: seed 3 starts at 180,
// 90, 0 in the top left corner.
TBitmap32 Picture(int w, int h, int seed) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(x * 7 + seed * 60), uint8_t(y * 5 + seed * 30), uint8_t(x ^ y)));
    return b;
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
    TMemoryStream s;
    s.LoadFromFile(path.string());
    return s.TakeBytes();
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    WriteFileAtomically(path.string(), bytes.data(), bytes.size());
}

const char* const kImageFilter = "Windows Bitmap (*.bmp)|*.bmp|JPEG Image (*.jpg *.jpeg)|*.jpg;*.jpeg|"
                                 "PNG Image (*.png)|*.png|GIF Image (*.gif)|*.gif";
// programs here take no suffix
const char* const kExeFilter = "Game Executable (*)|*";

// The members are declared in order of dependence: Services is built on Dialogs, and Main is given
// Dialogs too, so both have to go before it does. TearDown releases them explicitly, while the
// test folder still exists.
class ExeWriter : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureQtApplication();
        Dir = FreshTestFolder("velmora-exewriter");
        // Points the documents folder into the test folder, so the paths the dialogs offer are
        // predictable and the user's own folder is not touched. The object holds the setting for
        // as long as the fixture lives.
        Documents = std::make_unique<TScopedEnv>("XDG_DOCUMENTS_DIR", (Dir / "docs").string());
        Services = std::make_unique<TQtServices>(Dialogs);

        // the running game: two pictures of its own and the templates to cut them
        WriteSmallTemplateLibrary(Dir);
        TJigsawProject2 p;
        p.Clear();
        p.TemplateLibraryFile = (Dir / "all.qxjc").string();
        p.Title = "Writer Test";
        p.WindowMode = 15;
        p.NumPiecesMin = 0;
        p.NumPiecesMax = 24;
        for (int i = 0; i < 2; ++i) {
            TPictureRecord& r = p.AddPicture(pkPuzzle, uint32_t(i + 1));
            r.Name = "Own " + std::to_string(i);
            const std::vector<uint8_t> jpeg = EncodeJpeg(Picture(160, 100, i));
            r.Data.WriteBuffer(jpeg.data(), int64_t(jpeg.size()));
        }
        OldPackage = p.SaveToBytes();
        // The project under test is loaded back from the saved bytes, as a running game would be.
        // Its library path leads into a folder this setup does not create, so it cannot lean on
        // the library file that p used.
        Project.TemplateLibraryFile = (Dir / "none" / "all.qxjc").string();
        Project.LoadFromBytes(OldPackage);

        ImagePath = Dir / "mine.JPG"; // the extension counts in any case
        WriteAll(ImagePath, EncodeJpeg(Picture(160, 100, 3)));
    }
    void TearDown() override {
        // The window goes first, then the event loop runs briefly so that deferred work can finish
        // while the services are still there. Deleting the folder comes last, and its error is
        // ignored so that it cannot fail the test.
        Main.reset();
        RunFor(20);
        Services.reset();
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // A player that already carries a game: its own package and pictures.
    fs::path GamePlayer(const std::vector<uint8_t>& bare) {
        // The player is put together as bare program, package, extra pictures. Tests can then
        // check that the writer takes the old package and pictures off before adding new ones.
        // Each call replaces the same file.
        const std::vector<uint8_t> oldBlock = BuildExtraImagesBlock({ImagePath.string()}, [] { return 9u; });
        const fs::path path = Dir / "player";
        WriteAll(path, AssembleExecutableBytes(bare, OldPackage, oldBlock));
        return path;
    }
    // Queues one answer for each dialog of a single run, so it must be called again before every
    // further run. It reads ImagePath right away, so a test that changes the path has to do so
    // first.
    void Answer(const fs::path& output) {
        Dialogs.OpenAnswers.push_back(ImagePath.string());
        Dialogs.SaveAnswers.push_back(std::make_pair(output.string(), 1));
    }

    fs::path Dir;
    std::unique_ptr<TScopedEnv> Documents;
    TFakeDialogs Dialogs;
    std::unique_ptr<TQtServices> Services;
    std::unique_ptr<TfrmMain> Main;
    TJigsawProject2 Project;
    std::vector<uint8_t> OldPackage;
    fs::path ImagePath;
};

TEST_F(ExeWriter, CancellingEitherDialogWritesNothing) {
    const fs::path player = GamePlayer({0x7F, 'E', 'L', 'F', 1, 2, 3});
    // Counts the entries of the test folder. The player is created before the first count, so any
    // additional file, even a temporary one left behind, would change the number.
    auto files = [&] { return std::distance(fs::directory_iterator(Dir), fs::directory_iterator()); };
    const auto before = files();
    // No answer is queued yet, which the scripted dialog treats as cancelled. The log must end
    // with the first dialog, since without a picture there is no reason to ask for an output file.
    WriteGameExecutable(Dialogs, Project, player.string());
    EXPECT_EQ(Dialogs.Kinds(), std::vector<std::string>{"OpenFile"});
    EXPECT_EQ(Dialogs.Log[0].Caption, "Open Image");
    EXPECT_EQ(Dialogs.Log[0].Text, kImageFilter);

    Dialogs.Log.clear();
    Dialogs.OpenAnswers.push_back(ImagePath.string());
    Dialogs.SaveAnswers.push_back(std::nullopt);
    WriteGameExecutable(Dialogs, Project, player.string());
    EXPECT_EQ(Dialogs.Kinds(), (std::vector<std::string>{"OpenFile", "SaveFile"}));
    EXPECT_EQ(Dialogs.Log[1].Caption, "Save Executable Output As");
    EXPECT_EQ(Dialogs.Log[1].Text, std::string(kExeFilter) + "/");
    EXPECT_EQ(files(), before);
}

TEST_F(ExeWriter, TheWrittenGameStartsWithTheChosenPictureAlone) {
    const std::vector<uint8_t> bare = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 'b', 'a', 'r', 'e'};
    const fs::path output = Dir / "mygame.exe";
    Answer(output);
    Project.Icon.WriteBuffer("\0\0\1\0", 4); // an ELF player keeps its own (no) icon
    WriteGameExecutable(Dialogs, Project, GamePlayer(bare).string());
    EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{output.string() + " is created successfuly."});
    EXPECT_EQ(Dialogs.Log.back().Type, TMsgDlgType::mtInformation);

    // the bare player once, then this game's package and the one picture
    const std::vector<uint8_t> written = ReadAll(output);
    // Must stop the test if it fails, because the comparison below reads bare.size() bytes from
    // the written file.
    ASSERT_GT(written.size(), bare.size());
    EXPECT_TRUE(std::equal(bare.begin(), bare.end(), written.begin()));
    // Equality with the bare bytes proves that nothing of the old package or its picture block was
    // left in the middle of the file.
    EXPECT_EQ(StripPackageBytes(written), bare);
    EXPECT_NE(fs::status(output).permissions() & fs::perms::owner_exec, fs::perms::none);

    Main = std::make_unique<TfrmMain>(Dialogs, TStartOptions{output.string(), {}});
    Main->FormCreate();
    RunFor(10);
    ASSERT_TRUE(Main->Game().Project);
    EXPECT_TRUE(Main->Game().PackageEmbedded);
    // The project carries two pictures of its own, but the written game must offer just the chosen
    // one. It is named by its number, not after its file, while the window title still comes from
    // the project's package.
    ASSERT_EQ(Main->Game().Project->PuzzlePictureCount(), 1);
    ASSERT_EQ(Main->Game().PlayableList.size(), 1u);
    EXPECT_EQ(Main->Game().PlayableList[0]->Name, "Image#0");
    EXPECT_EQ(Main->Game().PictureID, Main->Game().PlayableList[0]->ID);
    ASSERT_TRUE(Main->Game().GameApp);
    EXPECT_EQ(Main->Game().GameApp->State(), gsRunning);
    EXPECT_EQ(Main->windowTitle().toStdString(), "Writer Test");
}

TEST_F(ExeWriter, APngPictureIsStoredAsABitmapWithItsPixels) {
    const TBitmap32 picture = Picture(40, 30, 5);
    ImagePath = Dir / "holiday.png";
    ASSERT_TRUE(ImageFromBitmap(picture).save(QString::fromStdString(ImagePath.string()), "PNG"));
    const fs::path output = Dir / "holiday";
    Answer(output);
    WriteGameExecutable(Dialogs, Project, GamePlayer({0x7F, 'E', 'L', 'F'}).string());
    // both dialogs start in the documents folder, the output named after the picture
    const std::string docs = (Dir / "docs").string() + "/";
    // The offered output name is the picture's file name without its extension.
    EXPECT_EQ(Dialogs.OfferedFileNames, (std::vector<std::string>{docs, docs + "holiday"}));
    EXPECT_EQ(Dialogs.Messages(), std::vector<std::string>{output.string() + " is created successfuly."});

    TFileStream file(output.string(), TFileMode::fmOpenRead);
    TMemoryStream extra;
    ASSERT_GT(ReadExtraImagesBlock(file, extra), 0);
    TExtJigsawImages images;
    // The stream has just been filled, so it has to be rewound before the pictures can be read
    // from its start.
    extra.SetPosition(0);
    images.LoadFromStream(extra);
    ASSERT_EQ(images.Count(), 1);
    EXPECT_EQ(images.Items(0).ImgFormat, 0);
    const TBitmap32 stored = DecodeBmp(images.Items(0).Stream().Bytes());
    ASSERT_EQ(stored.Width(), 40);
    ASSERT_EQ(stored.Height(), 30);
    // PNG and BMP both keep pixels exactly, so no tolerance is needed. Alpha is set to FF on both
    // sides so that only the colours count.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(stored.Pixel(x, y) | 0xFF000000u, picture.Pixel(x, y) | 0xFF000000u) << x << "," << y;

    // a file that only says it is a PNG fails with the reader's error
    WriteAll(ImagePath, {0x89, 'P', 'N', 'G', 1, 2});
    // The first run used up its answers, so the second needs new ones to get past the dialogs to
    // the point where the picture is read.
    Answer(output);
    EXPECT_THROW(WriteGameExecutable(Dialogs, Project, GamePlayer({0x7F, 'E', 'L', 'F'}).string()),
                 EImageError);
}

TEST_F(ExeWriter, APEPlayerGetsTheProjectIconOrTheError) {
    using namespace petest;
    const std::vector<uint8_t> pe = BuildPE(ResourceSection());
    const fs::path output = Dir / "game.exe";

    // The larger list position does not matter: the image of kIcon1 bytes comes second in the icon
    // file, and it must be the one that lands in the player. Each image is filled with its own
    // byte value, so the result shows which was used.
    const std::vector<uint8_t> icon = IconFile({{kIcon2, 0xB2}, {kIcon1, 0xB1}});
    Project.Icon.WriteBuffer(icon.data(), int64_t(icon.size()));
    Answer(output);
    WriteGameExecutable(Dialogs, Project, GamePlayer(pe).string());
    std::vector<uint8_t> written = ReadAll(output);
    // Guards the two iterators below, which reach kRsrcRaw + 0x200 + kIcon1 bytes into the file.
    ASSERT_GT(written.size(), kRsrcRaw + 0x200 + kIcon1);
    EXPECT_EQ(
        std::vector<uint8_t>(written.begin() + kRsrcRaw + 0x200, written.begin() + kRsrcRaw + 0x200 + kIcon1),
        std::vector<uint8_t>(kIcon1, 0xB1));
    EXPECT_EQ(Dialogs.Count("MessageBox"), 1);

    // no image of the icon's size: the game is written with the player's icon
    Project.Icon.Clear();
    const std::vector<uint8_t> other = IconFile({{kIcon2, 0xB2}});
    Project.Icon.WriteBuffer(other.data(), int64_t(other.size()));
    Answer(output);
    // Written as try and catch so that the message can be checked as well as the type. If nothing
    // is thrown, the failure is recorded and the remaining checks still run.
    try {
        WriteGameExecutable(Dialogs, Project, GamePlayer(pe).string());
        ADD_FAILURE() << "no error";
    } catch (const EIconReplaceError& e) {
        EXPECT_STREQ(e.what(), "No matching icon.");
    }
    EXPECT_EQ(Dialogs.Count("MessageBox"), 1); // no second success message
    // The output path is the one from the first run, which left B1 bytes there. Finding 11, the
    // player's own icon bytes, shows that the file was written anew before the error was raised.
    written = ReadAll(output);
    EXPECT_EQ(
        std::vector<uint8_t>(written.begin() + kRsrcRaw + 0x200, written.begin() + kRsrcRaw + 0x200 + kIcon1),
        std::vector<uint8_t>(kIcon1, 0x11));
    EXPECT_EQ(StripPackageBytes(written), pe);
}

} // namespace
