/*
 * Checks icon replacement in Windows executables and the layout of a finished game file. The icon
 * tests run on small PE images built in memory: the resource section is found, its tree read, and
 * the icon overwritten in place. A game is the bare player, the package, a trailer with package
 * size and offset, then an optional block of extra images; stripping works back from the end. The
 * block is also read back by its own loader.
 */
#include "package/ExeOutput.h"

#include "framework/uQXStreamFunc.h"
#include "package/uExtImgs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "ByteWriter.h"
#include "PeTestImage.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"

namespace {

using namespace petest;

namespace fs = std::filesystem;

// Takes the image by value, as ReplaceIconBytes writes into it, so the cases stay untouched. An
// empty result means no error; exceptions of other types pass through and fail the test.
std::string IconError(std::vector<uint8_t> image, const std::vector<uint8_t>& icon, uint32_t id = 1) {
    try {
        ReplaceIconBytes(image, icon, id, "game.exe");
    } catch (const EIconReplaceError& e) {
        return e.what();
    }
    return "";
}

TEST(ResourceTree, FollowsOnlyTheIconBranch) {
    TMemoryStream image(BuildPE(ResourceSection()));
    // FindResourceSection and ReadSectionHeader share only the stream, so the search has to leave
    // it at the header that is read next.
    ASSERT_TRUE(FindResourceSection(image));
    const TResourceSection section = ReadSectionHeader(image);
    EXPECT_EQ(section.VirtualAddress, kRsrcVA);
    EXPECT_EQ(section.PointerToRawData, kRsrcRaw);
    const TResTree tree(image, section.PointerToRawData);
    ASSERT_EQ(tree.Leaves().size(), 2u);
    EXPECT_EQ(tree.Leaves()[0]->IconID, 1u);
    EXPECT_EQ(tree.Leaves()[0]->Language, 1033u);
    EXPECT_EQ(tree.Leaves()[0]->Size, kIcon1);
    EXPECT_EQ(tree.Leaves()[1]->IconID, 2u);
    EXPECT_EQ(tree.Leaves()[1]->DataRVA, kRsrcVA + 0x300);
    EXPECT_EQ(tree.Root().Children().size(), 1u); // the group-icon entry is dropped
}

TEST(ReplaceIcon, CopiesTheImageOfTheSameSizeOverIconOne) {
    const auto original = BuildPE(ResourceSection());
    auto image = original;
    // The icon file lists the other size first, which shows that the image is chosen by size and
    // not by position. Every byte outside icon 1 must stay as it was.
    ReplaceIconBytes(image, IconFile({{kIcon2, 0xB2}, {kIcon1, 0xB1}}), 1, "game.exe");
    ASSERT_EQ(image.size(), original.size());
    for (size_t i = 0; i < image.size(); ++i) {
        const bool inIcon = i >= kRsrcRaw + 0x200 && i < kRsrcRaw + 0x200 + kIcon1;
        ASSERT_EQ(image[i], inIcon ? 0xB1 : original[i]) << i;
    }
    image = original;
    ReplaceIconBytes(image, IconFile({{kIcon1, 0xB1}, {kIcon2, 0xB2}}), 2, "game.exe");
    EXPECT_EQ(image[kRsrcRaw + 0x300], 0xB2);
    EXPECT_EQ(image[kRsrcRaw + 0x200], 0x11);
}

TEST(ReplaceIcon, FailuresCarryTheirMessages) {
    const auto good = BuildPE(ResourceSection());
    auto notMZ = good;
    notMZ[0] = 'X';
    auto notPE = good;
    notPE[65] = 'F';
    auto loop = ResourceSection(); // the icon branch points back at the root
    // Entry 3 leads to offset 0, the root itself, so a reader that followed it without a limit
    // would never end.
    Dir(loop, 0x00, {{3, kSub | 0x00}});
    auto farIcon = ResourceSection();
    Leaf(farIcon, 0xA0, kRsrcVA + 0x100000, kIcon1);
    const std::string noSection = "No resource section exists in\ngame.exe";
    struct Case {
        const char* what;
        std::vector<uint8_t> image, icon;
        uint32_t id;
        std::string message;
    };
    const auto icon = IconFile({{kIcon1, 0xB1}});
    // Messages with the file name come from searching the executable, "No matching icon." from
    // searching the icon file, and the copying error from data that is cut off or lies outside the
    // image. Sizes must match exactly, so kIcon1 + 1 is refused. Twelve bytes hold the 6-byte icon
    // header and only 6 of the first entry's 16.
    const std::vector<Case> cases = {
        {"not MZ", notMZ, icon, 1, noSection},
        {"no PE signature", notPE, icon, 1, noSection},
        {"no resource directory", BuildPE(ResourceSection(), 0), icon, 1, noSection},
        {"resources inside no section", BuildPE(ResourceSection(), 0x9000), icon, 1, noSection},
        {"resources not at the section start", BuildPE(ResourceSection(), kRsrcVA + 16), icon, 1,
         "Resources not at start of Section!"},
        {"short image", std::vector<uint8_t>(good.begin(), good.begin() + 200), icon, 1, noSection},
        {"no icon 5", good, icon, 5, "No matching icon exists in\ngame.exe"},
        {"directory loop", BuildPE(loop), icon, 1, "No matching icon exists in\ngame.exe"},
        {"no image of that size", good, IconFile({{kIcon2, 1}, {kIcon1 + 1, 2}}), 1, "No matching icon."},
        {"not an icon file", good, IconFile({{kIcon1, 1}}, 5, 2), 1, "No matching icon."},
        {"entries cut off", good, std::vector<uint8_t>(icon.begin(), icon.begin() + 12), 1,
         "No matching icon."},
        {"image data cut off", good, std::vector<uint8_t>(icon.begin(), icon.end() - 1), 1,
         "Error while copying the icon."},
        {"icon leaf outside the image", BuildPE(farIcon), icon, 1, "Error while copying the icon."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IconError(c.image, c.icon, c.id), c.message) << c.what;
}

TEST(ReplaceIcon, EveryTruncatedImageFailsCleanly) {
    const auto good = BuildPE(ResourceSection());
    const auto icon = IconFile({{kIcon1, 0xB1}});
    // Cuts at 0, 7, 14 and so on. A cut may succeed or raise one of the two listed errors;
    // anything else fails the test, and the length must not change.
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<uint8_t> image(good.begin(), good.begin() + n);
        try {
            ReplaceIconBytes(image, icon, 1, "x");
        } catch (const EIconReplaceError&) {
        } catch (const EReadError&) {
        }
        EXPECT_EQ(image.size(), n);
    }
}

class ExecutableFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test programs that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("velmora-exe-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    void Write(const char* name, const std::vector<uint8_t>& bytes) const {
        WriteFileAtomically(Path(name), bytes.data(), bytes.size());
    }
    fs::path dir;
};

TEST_F(ExecutableFiles, AssembledGameHoldsTheBarePlayerOnce) {
    const std::vector<uint8_t> bare = {0x7F, 'E', 'L', 'F', 1, 2, 3};
    const std::vector<uint8_t> package = {0xAD, 0xDE, 9, 9, 9};
    // The 8 counts the bytes before it: two words and a zero integer, 2 + 2 + 4.
    const auto block = TBytes().U16(3240).U16(3241).I32(0).I32(8).U32(100100).Data();
    Write("player", bare);
    AssembleExecutable(Path("player"), Path("game1"), package, block);
    // After the package come its size, 5, and its offset, 7, which is the length of the bare
    // player.
    const auto expected = TBytes().Bytes(bare).Bytes(package).I32(5).I32(7).U32(250577).Bytes(block).Data();
    EXPECT_EQ(ReadFileBytes(Path("game1")), expected);
    struct stat st {};
    ASSERT_EQ(stat(Path("game1").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);

    // Made again from the game itself: its package and block are dropped.
    const std::vector<uint8_t> package2 = {1, 2};
    // game1 is stripped before use, so the offset is 7 again and not the length of game1. With no
    // block the file ends at the trailer.
    AssembleExecutable(Path("game1"), Path("game2"), package2, {});
    EXPECT_EQ(ReadFileBytes(Path("game2")),
              TBytes().Bytes(bare).Bytes(package2).I32(2).I32(7).U32(250577).Data());
    EXPECT_EQ(StripPackage(Path("game2")), bare);

    // An empty package leaves an empty output.
    AssembleExecutable(Path("player"), Path("game3"), {}, block);
    EXPECT_TRUE(ReadFileBytes(Path("game3")).empty());
}

TEST(StripPackage, TrailersThatDoNotFitLeaveTheWholeImage) {
    const auto bare = TBytes().Chars("player").Data();
    // The trailer fits: 2 is the length of "pk" and 6 that of "player", where the package starts.
    const auto game = TBytes().Bytes(bare).Chars("pk").I32(2).I32(6).U32(250577).Data();
    EXPECT_EQ(StripPackageBytes(game), bare);
    // Stripping is all or nothing: in the last image the block is well formed, but without a
    // trailer before it nothing is cut off.
    const std::vector<std::vector<uint8_t>> whole = {
        {},
        {1, 2, 3},
        TBytes().Chars("pk").I32(2).I32(600).U32(250577).Data(),         // offset past the file
        TBytes().Bytes(game).I32(-1).U32(100100).Data(),                 // negative block length
        TBytes().Bytes(game).I32(1000).U32(100100).Data(),               // block longer than the file
        TBytes().Bytes(game).Chars("xy").I32(2).U32(100101).Data(),      // not the block magic
        TBytes().Chars("abcdefgh").Chars("xy").I32(2).U32(100100).Data() // no trailer before the block
    };
    for (const auto& w : whole)
        EXPECT_EQ(StripPackageBytes(w), w);
    EXPECT_EQ(StripPackageBytes(TBytes().Bytes(game).Chars("xy").I32(2).U32(100100).Data()), bare);
}

TEST_F(ExecutableFiles, ExtraImagesBlockHoldsBmpAndJpegFilesSavedAgain) {
    TBitmap32 picture(6, 4);
    picture.Clear(Color32(200, 100, 50));
    Write("a.bmp", EncodeBmp(picture, TBmpBitDepth::bd32));
    Write("b.JPG", EncodeJpeg(picture));
    Write("c.gif", {'G', 'I', 'F', '8'});
    Write("d.jpeg", EncodeJpeg(picture));
    Write("e.png", {0x89, 'P', 'N', 'G'});
    uint32_t next = 40;
    // kinds our codecs do not read come from the caller's decoder
    std::vector<std::string> asked;
    // An empty result refuses the file, as for .gif; a bitmap accepts it. The recorded requests
    // show that .bmp, .JPG and .jpeg never get here, upper case included.
    auto decodeOther = [&](const std::string& name, const std::string& ext) -> std::optional<TBitmap32> {
        asked.push_back(ext);
        if (ext != ".png") return std::nullopt;
        EXPECT_EQ(name, Path("e.png"));
        return picture;
    };
    const auto block = BuildExtraImagesBlock(
        {Path("a.bmp"), Path("c.gif"), Path("b.JPG"), Path("d.jpeg"), Path("e.png")}, [&] { return next++; },
        decodeOther);
    EXPECT_EQ(asked, (std::vector<std::string>{".gif", ".png"}));

    TMemoryStream s(block);
    const auto& f = StreamFunc();
    EXPECT_EQ(f.ReadWord(s), 3240);
    // IDs run from 40 to 43 with no gap for c.gif, so a refused file uses up no number. Format 1
    // is JPEG; e.png is stored as 0, BMP, because it arrives as a decoded bitmap.
    const struct {
        uint32_t id;
        uint8_t format;
    } expected[] = {{40, 0}, {41, 1}, {42, 1}, {43, 0}};
    for (const auto& e : expected) {
        EXPECT_EQ(f.ReadWord(s), 3242);
        // n covers the picture data alone, not the ID and the two bytes read before it.
        const int32_t n = f.ReadInteger(s);
        EXPECT_EQ(f.ReadUInt32(s), e.id);
        EXPECT_EQ(f.ReadByte(s), 0); // a puzzle picture
        EXPECT_EQ(f.ReadByte(s), e.format);
        std::vector<uint8_t> data(static_cast<size_t>(n));
        s.ReadBuffer(data.data(), n);
        const TBitmap32 decoded = e.format == 0 ? DecodeBmp(data) : DecodeJpeg(data);
        EXPECT_EQ(decoded.Width(), 6);
        EXPECT_EQ(decoded.Height(), 4);
    }
    EXPECT_EQ(f.ReadWord(s), 3241);
    EXPECT_EQ(f.ReadInteger(s), 0);
    // The length leaves out itself and the closing number, 4 bytes each.
    EXPECT_EQ(f.ReadInteger(s), int32_t(block.size()) - 8);
    EXPECT_EQ(f.ReadUInt32(s), 100100u);
    EXPECT_EQ(s.Remaining(), 0);

    // The reader of the block takes what the writer wrote.
    TExtJigsawImages images;
    TMemoryStream again(block);
    images.LoadFromStream(again);
    ASSERT_EQ(images.Count(), 4);
    EXPECT_EQ(images.Items(0).ImageID, 40u);
    EXPECT_EQ(images.Items(1).ImgFormat, 1);
    EXPECT_EQ(DecodeJpeg(images.Items(1).Stream().Bytes()).Width(), 6);

    // No accepted file: just the marker, the end record and the framing.
    EXPECT_EQ(BuildExtraImagesBlock({Path("c.gif")}, [&] { return next++; }),
              TBytes().U16(3240).U16(3241).I32(0).I32(8).U32(100100).Data());
    // A refused kind is skipped, but a broken file of an accepted kind stops the build.
    Write("bad.bmp", {'B', 'M', 1, 2});
    EXPECT_ANY_THROW(BuildExtraImagesBlock({Path("bad.bmp")}, [&] { return next++; }));
}

TEST_F(ExecutableFiles, ReplaceIconRewritesTheFile) {
    Write("game.exe", BuildPE(ResourceSection()));
    // With no ID given, icon 1 is replaced, whose data lies at 0x200 in the section.
    ReplaceIcon(Path("game.exe"), IconFile({{kIcon1, 0xB1}}));
    EXPECT_EQ(ReadFileBytes(Path("game.exe"))[kRsrcRaw + 0x200], 0xB1);
    EXPECT_THROW(ReplaceIcon(Path("game.exe"), IconFile({{3, 0xB1}})), EIconReplaceError);
}

} // namespace
