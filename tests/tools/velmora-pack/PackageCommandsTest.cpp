// velmora-pack create, inspect and resave on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <zlib.h>

#include "PackJson.h"
#include "PackTestCommands.h"
#include "package/PackageTestUtil.h"
#include "package/uExeOutput.h"
#include "package/uExecData.h"
#include "package/uExtImgs.h"
#include "platform/BmpCodec.h"

namespace fs = std::filesystem;
using namespace pkgtest;

namespace {

class PackCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("pack-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        library = WriteTemplateLibrary({{16, 16}, {20, 20}}, "pack-commands.qxjc");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string File(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(File(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string& name, const std::string& text) const {
        std::ofstream(File(name)) << text;
    }

    // inspect --json, parsed; status receives the exit status.
    TJson Inspect(const std::string& file, int* status = nullptr) {
        ::testing::internal::CaptureStdout();
        int rc = RunPackCommand("inspect", {file, "--json"});
        std::string out = ::testing::internal::GetCapturedStdout();
        if (status) *status = rc;
        return TJson::Parse(out);
    }

    fs::path dir;
    std::string library;
};

// An 8-bit RGBA PNG, one filter byte per row.
std::vector<uint8_t> Png(int w, int h) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(y % 2 ? 1 : 0); // filters "none" and "sub"
        for (int x = 0; x < w; ++x) {
            uint8_t px[4] = {uint8_t(x * 9), uint8_t(y * 7), 128, 255};
            for (int c = 0; c < 4; ++c)
                raw.push_back(y % 2 && x ? uint8_t(px[c] - uint8_t(c == 0 ? 9 : 0)) : px[c]);
        }
    }
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    compress(z.data(), &zlen, raw.data(), uLong(raw.size()));
    z.resize(zlen);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
        auto be = [&](uint32_t v) {
            for (int i = 3; i >= 0; --i)
                png.push_back(uint8_t(v >> (8 * i)));
        };
        be(uint32_t(data.size()));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        be(uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    std::vector<uint8_t> ihdr = {0, 0, 0, uint8_t(w), 0, 0, 0, uint8_t(h), 8, 6, 0, 0, 0};
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return png;
}

} // namespace

TEST_F(PackCommands, CreateInspectResave) {
    Write("a.jpg", Jpeg(160, 120));
    Write("b.png", Png(120, 90));
    Write("wall.bmp", EncodeBmp(Gradient(20, 10), TBmpBitDepth::bd24));
    Write("click.wav", {'R', 'I', 'F', 'F'});
    WriteText("game.json", R"({
      "title": "Caf\u00e9 puzzles",
      "templates": ")" + library +
                               R"(",
      "pictures": [{"file": "a.jpg", "name": "First", "min": 25, "max": 50}, {"file": "b.png", "storeLayout": true}],
      "wallpapers": [{"file": "wall.bmp", "mode": 3}],
      "sounds": [{"file": "click.wav", "events": ["pick", 7]}],
      "play": {"order": "random", "shadeLevel": 3, "guide": true, "highScores": false},
      "menus": [{"caption": "&Game", "children": [{"caption": "Site", "command": "open", "text": "https://example.org/"}]}],
      "startAction": [{"command": 13, "text": "hello.html"}]
    })");
    std::string error;
    ASSERT_EQ(RunPackCommand("create", {File("game.json"), "-o", File("game.pkg")}, &error), 0) << error;

    int status = -1;
    TJson j = Inspect(File("game.pkg"), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(j.Find("Title")->AsString(), "Caf\u00e9 puzzles");
    ASSERT_EQ(j.Find("Pictures")->Size(), 3u);
    EXPECT_EQ(j.Find("Pictures")->Items()[0].Find("Name")->AsString(), "First");
    EXPECT_EQ(j.Find("PuzzleCount")->AsInt(), 2);
    EXPECT_EQ(j.Find("WallpaperCount")->AsInt(), 1);
    EXPECT_EQ(j.Find("PlayOrder")->AsInt(), 2);
    EXPECT_EQ(j.Find("Flags")->AsInt(), 0x01 | 0x10 | 0x20);
    EXPECT_EQ(j.Find("ShadeLevel")->AsInt(), 3);
    EXPECT_EQ(j.Find("SoundGroups")->Items()[9].Find("SoundIDs")->Items()[0].AsInt(), 1);
    EXPECT_EQ(j.Find("SoundGroups")->Items()[7].Find("SoundIDs")->Size(), 1u);
    EXPECT_EQ(j.Find("SoundFormats")->Items()[0].Find("Format")->AsInt(), 1);
    const TJson& site = j.Find("Menus")->Items()[0].Find("Children")->Items()[0];
    EXPECT_EQ(site.Find("Script")->Find("ID")->AsInt(), 17);
    EXPECT_EQ(site.Find("Script")->Find("Parameter")->Items()[0].Find("Data")->AsString(),
              "https://example.org/");
    EXPECT_EQ(j.Find("StartAction")->Find("Scripts")->Items()[0].Find("ID")->AsInt(), 13);
    EXPECT_EQ(j.Find("PieceShapes")->Size(), 2u);
    ASSERT_EQ(j.Find("PictureLayouts")->Size(), 1u);
    const TJson& layout = j.Find("PictureLayouts")->Items()[0];
    EXPECT_EQ(int64_t(layout.Find("Records")->Size()),
              layout.Find("Columns")->AsInt() * layout.Find("Rows")->AsInt());
    EXPECT_GT(j.Find("PreviewImage")->Find("size")->AsInt(), 54);
    EXPECT_EQ(j.Find("PieceTemplates")->Find("crc32")->AsString().size(), 8u);
    EXPECT_FALSE(j.Find("SkippedSections")->AsBool());

    // resave writes the same bytes; it never replaces its input
    ASSERT_EQ(RunPackCommand("resave", {File("game.pkg"), File("again.pkg"), "--templates", library}, &error),
              0)
        << error;
    EXPECT_EQ(ReadFileBytes(File("again.pkg")), ReadFileBytes(File("game.pkg")));
    EXPECT_EQ(RunPackCommand("resave", {File("game.pkg"), File("game.pkg")}, &error), 1);
    EXPECT_NE(error.find("overwrite"), std::string::npos);
}

TEST_F(PackCommands, GameExecutable) {
    TJigsawProject2 p;
    p.TemplateLibraryFile = library;
    Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(160, 120));
    TExtJigsawImages images;
    TExtJigsawImage& image = images.Add();
    image.ImageID = 77;
    Put(image.Stream(), Jpeg(40, 30));
    TMemoryStream block;
    images.SaveToStream(block);
    std::vector<uint8_t> tail = block.Bytes();
    Bytes trailer;
    trailer.i32(int32_t(tail.size())).i32(int32_t(ExtraImagesMagic));
    tail.insert(tail.end(), trailer.v.begin(), trailer.v.end());
    std::vector<uint8_t> player = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Write("game", AssembleExecutableBytes(player, p.SaveToBytes(), tail));

    TJson j = Inspect(File("game"));
    EXPECT_TRUE(j.Find("FindEmbeddedPackage")->AsBool());
    EXPECT_EQ(j.Find("LocatePackage")->Find("Kind")->AsString(), "Embedded");
    EXPECT_EQ(j.Find("BarePlayer")->Find("size")->AsInt(), int64_t(player.size()));
    ASSERT_EQ(j.Find("ExtraImages")->Size(), 1u);
    EXPECT_EQ(j.Find("ExtraImages")->Items()[0].Find("ImageID")->AsInt(), 77);
    const TJson& project = *j.Find("Project");
    ASSERT_EQ(project.Find("Pictures")->Size(), 1u);
    EXPECT_EQ(project.Find("Pictures")->Items()[0].Find("Name")->AsString(), "Image#0");
    EXPECT_EQ(project.Find("PuzzleCount")->AsInt(), 1);

    std::string error;
    ASSERT_EQ(RunPackCommand("resave", {File("game"), File("game2"), "--templates", library}, &error), 0)
        << error;
    auto again = ReadFileBytes(File("game2"));
    ASSERT_GT(again.size(), player.size());
    EXPECT_TRUE(std::equal(player.begin(), player.end(), again.begin())) << "the bare player is kept";
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), again.end() - std::ptrdiff_t(tail.size())))
        << "the extra images are kept";
    EXPECT_EQ(fs::status(File("game2")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

// A player that carries no package shows what it is, without a project.
TEST_F(PackCommands, ExecutableWithoutPackage) {
    const std::vector<uint8_t> player = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Bytes emptyBlock, onlyImages;
    emptyBlock.i32(0).i32(int32_t(ExtraImagesMagic));
    // an extra-images block (marker, end record) with no package before it
    onlyImages.u16(3240).u16(3241).i32(0).i32(8).i32(int32_t(ExtraImagesMagic));
    for (const Bytes* tail : {&emptyBlock, &onlyImages}) {
        std::vector<uint8_t> file = player;
        file.insert(file.end(), tail->v.begin(), tail->v.end());
        Write("bare", file);
        int status = -1;
        TJson j = Inspect(File("bare"), &status);
        EXPECT_EQ(status, 0) << j.Dump();
        EXPECT_FALSE(j.Find("FindEmbeddedPackage")->AsBool());
        EXPECT_EQ(j.Find("LocatePackage")->Find("Kind")->AsString(), "None");
        EXPECT_EQ(j.Find("Project"), nullptr);
    }
}

// resave: an empty puzzle picture is carried along; one that does not decode
// stops the save with the file, the picture's ID and its name.
TEST_F(PackCommands, ResavePictureWithoutBytes) {
    struct Case {
        std::vector<uint8_t> Second;
        std::string Error; // empty: the save goes on
    } cases[] = {{{}, ""}, {{1, 2, 3, 4}, "picture 7 \"Boats\""}};
    for (const auto& c : cases) {
        TJigsawProject2 p;
        p.TemplateLibraryFile = File("no-library"); // the package is written without a template fit
        Put(p.AddPicture(pkPuzzle, 3).Data, Jpeg(160, 120));
        TPictureRecord& second = p.AddPicture(pkPuzzle, 7);
        second.Name = "Boats";
        Put(second.Data, c.Second);
        Write("old.pkg", p.SaveToBytes());
        std::string error;
        int rc = RunPackCommand("resave", {File("old.pkg"), File("new.pkg"), "--templates", library}, &error);
        if (c.Error.empty()) {
            ASSERT_EQ(rc, 0) << error;
            TJson j = Inspect(File("new.pkg"));
            EXPECT_EQ(j.Find("Pictures")->Items()[1].Find("Data")->Find("size")->AsInt(), 0);
            EXPECT_GT(j.Find("PieceTemplates")->Find("size")->AsInt(), 0);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_NE(error.find(File("old.pkg")), std::string::npos) << error;
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        }
        fs::remove(File("new.pkg"));
    }
}

TEST_F(PackCommands, TemplateLibrary) {
    TJson j = Inspect(library);
    ASSERT_EQ(j.Find("GridSizes")->Size(), 2u);
    EXPECT_EQ(j.Find("GridSizes")->Items()[1].Items()[0].AsInt(), 20);
    ASSERT_EQ(j.Find("Templates")->Size(), 8u);
    const TJson& t = j.Find("Templates")->Items()[2];
    EXPECT_TRUE(t.Find("Vertical")->AsBool());
    EXPECT_EQ(t.Find("ImageData")->Items()[0].Find("size")->AsInt(), t.Find("ImageSize")->Items()[0].AsInt());
}

TEST_F(PackCommands, BadInput) {
    int status = 0;
    Write("junk", {1, 2, 3, 4, 5});
    TJson j = Inspect(File("junk"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.Find("error")->AsString(), "Exception");
    EXPECT_FALSE(j.Find("message")->AsString().empty());

    TJigsawProject2 p;
    p.TemplateLibraryFile = library;
    auto bytes = p.SaveToBytes();
    // a body cut short inflates to nothing; a preview cut short is a short read
    Write("short-body.pkg", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10));
    j = Inspect(File("short-body.pkg"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.Find("error")->AsString(), "Exception");
    EXPECT_EQ(j.Find("message")->AsString(), "Stream data contains invalid project format.");
    Write("short-preview.pkg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
    j = Inspect(File("short-preview.pkg"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.Find("error")->AsString(), "EReadError");
    EXPECT_EQ(j.Find("message")->AsString(), "Stream read error");

    j = Inspect(File("missing"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.Find("error")->AsString(), "EFOpenError");

    struct Case {
        std::string Manifest, Expected;
    } cases[] = {
        {"{\"pictures\": [", "JSON line 1"},
        {"{}", "no puzzle picture"},
        {"{\"pictures\": [{\"file\": \"none.jpg\"}]}", "cannot read"},
        {"{\"pictures\": [{\"file\": \"junk\"}]}", "junk"},
        {"{\"play\": {\"order\": \"backwards\"}}", "\"order\""},
        {"{\"menus\": [{\"caption\": \"x\", \"command\": \"fly\"}]}", "unknown command"},
    };
    for (const auto& c : cases) {
        WriteText("bad.json", c.Manifest);
        std::string error;
        EXPECT_EQ(RunPackCommand("create", {File("bad.json"), "-o", File("bad.pkg"), "--templates", library},
                                 &error),
                  1)
            << c.Manifest;
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Manifest << ": " << error;
        EXPECT_FALSE(fs::exists(File("bad.pkg")));
    }
}
