// velmora-pack bundle on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Json.h"
#include "PackTestCommands.h"
#include "Pictures.h"
#include "package/ExeOutput.h"
#include "package/PackageTestUtil.h"
#include "package/PeTestImage.h"
#include "package/uExecData.h"
#include "platform/BmpCodec.h"

namespace fs = std::filesystem;
using namespace pkgtest;

namespace {

// Gives a test its own directory, named after the test and emptied before use, so files left by an
// earlier, broken-off run cannot make a check pass. WritePackage needs the library path, so SetUp
// writes the template library first.
class Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("bundle-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        library = WriteTemplateLibrary({{16, 16}}, "bundle.qxjc");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string File(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A package of one puzzle picture (ID 3), and the icon when given.
    void WritePackage(const std::string& name, const std::vector<uint8_t>& icon = {}) const {
        TJigsawProject2 p;
        p.TemplateLibraryFile = library;
        Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(64, 48));
        Put(p.Icon, icon);
        Write(name, p.SaveToBytes());
    }
    // Reads a file back through the inspect command rather than the loader. The exit status is
    // dropped here: a failed inspect shows up when at() does not find the key a test asks for.
    TJson Inspect(const std::string& file) {
        ::testing::internal::CaptureStdout();
        RunPackCommand("inspect", {file, "--json"});
        return TJson::parse(::testing::internal::GetCapturedStdout());
    }
    // Swallows what bundle prints and hands back the exit status; error is set when that status is
    // not 0.
    int Run(const std::vector<std::string>& args, std::string* error = nullptr) {
        ::testing::internal::CaptureStdout();
        const int rc = RunPackCommand("bundle", args, error);
        ::testing::internal::GetCapturedStdout();
        return rc;
    }

    fs::path dir;
    std::string library;
    // Just the ELF signature and a few filler bytes, 12 in all. It cannot run, but it is enough to
    // be taken as an ELF player, and its short length makes the size sums below easy to follow.
    const std::vector<uint8_t> elfPlayer = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 9, 9, 9, 9};
};

TEST_F(Bundle, PicturesReplaceThePuzzlePicturesOfTheGame) {
    WritePackage("game.pkg");
    Write("player", elfPlayer);
    Write("a.JPG", Jpeg(40, 30));
    Write("b.bmp", EncodeBmp(Gradient(20, 10), TBmpBitDepth::bd24));
    Write("c.png", EncodePng(Gradient(20, 10)));
    std::string error;
    ASSERT_EQ(Run({File("game.pkg"), "--image", File("a.JPG"), "--image", File("b.bmp"), "--image",
                   File("c.png"), "--player", File("player"), "-o", File("game")},
                  &error),
              0)
        << error;
    EXPECT_EQ(fs::status(File("game")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

    const TJson j = Inspect(File("game"));
    EXPECT_EQ(j.at("LocatePackage").at("Kind").get<std::string>(), "Embedded");
    EXPECT_EQ(j.at("BarePlayer").at("size").get<int64_t>(), int64_t(elfPlayer.size()));
    // every picture goes in as the JPEG the game plays
    ASSERT_EQ(j.at("ExtraImages").size(), 3u);
    for (const auto& image : j.at("ExtraImages"))
        EXPECT_EQ(image.at("ImgFormat").get<int64_t>(), 1);
    // The IDs given to added pictures must fit 16 bits, must not be 0 and must not be 3, the ID
    // WritePackage gave to the picture already in the package.
    const int64_t id0 = j.at("ExtraImages").at(0).at("ImageID").get<int64_t>();
    const int64_t id1 = j.at("ExtraImages").at(1).at("ImageID").get<int64_t>();
    EXPECT_NE(id0, id1);
    for (int64_t id : {id0, id1}) {
        EXPECT_GE(id, 1);
        EXPECT_LE(id, 0xFFFF);
        EXPECT_NE(id, 3);
    }
    // Three, not four: the package's own puzzle picture is gone from the project and the three
    // --image files stand in its place, named by position from 0.
    const TJson& pictures = j.at("Project").at("Pictures");
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures.at(0).at("Name").get<std::string>(), "Image#0");
    EXPECT_EQ(pictures.at(1).at("Name").get<std::string>(), "Image#1");

    // Bundled again from the game itself: one bare player, no old package.
    ASSERT_EQ(Run({File("game.pkg"), "--player", File("game"), "-o", File("game2")}, &error), 0) << error;
    const auto again = ReadFileBytes(File("game2"));
    EXPECT_EQ(StripPackageBytes(again), elfPlayer);
    // 12 bytes of player, the package file as it is, and 12 bytes more. Had the old package or its
    // three added pictures been carried over from the first game, the file would be longer.
    EXPECT_EQ(again.size(), elfPlayer.size() + fs::file_size(File("game.pkg")) + 12);
}

TEST_F(Bundle, PackageIconReplacesTheIconOfAWindowsPlayer) {
    using namespace petest;
    // The icon file lists kIcon2 before kIcon1, yet 0xB1 is expected at offset 0x200 of the
    // resource data below, so the order in the icon file does not decide which image is used.
    WritePackage("game.pkg", IconFile({{kIcon2, 0xB2}, {kIcon1, 0xB1}}));
    const auto pe = BuildPE(ResourceSection());
    Write("player.exe", pe);
    std::string error;
    ASSERT_EQ(Run({File("game.pkg"), "--player", File("player.exe"), "-o", File("game.exe")}, &error), 0)
        << error;
    const auto game = ReadFileBytes(File("game.exe"));
    ASSERT_GT(game.size(), pe.size());
    EXPECT_EQ(game[kRsrcRaw + 0x200], 0xB1);
    EXPECT_EQ(game[kRsrcRaw + 0x300], 0x22); // icon 2 stays
    // The icon is replaced in place: without its package the player is as long as before, which is
    // why the package can be looked for at offset pe.size().
    EXPECT_EQ(StripPackageBytes(game).size(), pe.size());
    const auto package = ReadFileBytes(File("game.pkg"));
    EXPECT_TRUE(std::equal(package.begin(), package.end(), game.begin() + std::ptrdiff_t(pe.size())));

    // An ELF player keeps its bytes; the icon is not applied.
    Write("player", elfPlayer);
    ASSERT_EQ(Run({File("game.pkg"), "--player", File("player"), "-o", File("game")}, &error), 0) << error;
    EXPECT_EQ(StripPackageBytes(ReadFileBytes(File("game"))), elfPlayer);
}

TEST_F(Bundle, BadInputGivesOneLineErrors) {
    WritePackage("game.pkg");
    Write("player", elfPlayer);
    Write("junk.pkg", {1, 2, 3, 4});
    // Four of the eight bytes of a PNG signature, so the file is not recognised as a picture.
    // bad.jpg does start like a JPEG and fails later, in the decoder, with a different message.
    Write("pic.png", {0x89, 'P', 'N', 'G'});
    Write("bad.jpg", {0xFF, 0xD8, 0, 0});
    const std::string player = File("player");
    struct Case {
        std::vector<std::string> args;
        const char* expect;
    };
    // Arguments and a part of the message they must give. The second and third case name an input,
    // the package or the player, as the output.
    const std::vector<Case> cases = {
        {{File("game.pkg"), "--player", player}, "usage"},
        {{File("game.pkg"), "--player", player, "-o", File("game.pkg")}, "overwrite"},
        {{File("game.pkg"), "--player", player, "-o", player}, "overwrite"},
        {{File("game.pkg"), "--image", File("pic.png"), "--player", player, "-o", File("out")},
         "pic.png: not a picture the tool reads"},
        {{File("game.pkg"), "--image", File("bad.jpg"), "--player", player, "-o", File("out")},
         "bad.jpg: JPEG"},
        {{File("junk.pkg"), "--player", player, "-o", File("out")}, "not a game package"},
        {{File("missing.pkg"), "--player", player, "-o", File("out")}, "missing.pkg"},
        {{File("game.pkg"), "--player", player, "-o", File("out"), "--colour"}, "unknown option"},
        {{File("game.pkg"), "--player", player, "-o"}, "needs a file name"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(Run(c.args, &error), 1) << c.expect;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(File("out"))) << c.expect;
    }
    // One case above had the player as its output, so its bytes are compared once more after the
    // loop.
    EXPECT_EQ(ReadFileBytes(player), elfPlayer);
}

} // namespace
