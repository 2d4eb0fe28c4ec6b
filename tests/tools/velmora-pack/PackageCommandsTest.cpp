// velmora-pack create, inspect and resave on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <webp/encode.h>
#include <zlib.h>

#include "Json.h"
#include "PackTestCommands.h"
#include "Pictures.h"
#include "package/ExeOutput.h"
#include "package/PackageTestUtil.h"
#include "package/uExecData.h"
#include "package/uExtImgs.h"
#include "platform/BmpCodec.h"
#include "platform/JpegCodec.h"

namespace fs = std::filesystem;
using namespace pkgtest;

namespace {

// Gives a test its own emptied directory and a template library with two grid sizes, 16 x 16 and
// 20 x 20. The TemplateLibrary test counts on these two sizes and on their order. Tests write
// their inputs with Write or WriteText, run a command, and read the result through Inspect or,
// after Create, as a loaded project.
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
        // With --json a failed inspect still prints an object, with the keys "error" and
        // "message", so the output can be parsed whatever the status is. BadInput relies on this.
        int rc = RunPackCommand("inspect", {file, "--json"});
        std::string out = ::testing::internal::GetCapturedStdout();
        if (status) *status = rc;
        return TJson::parse(out);
    }

    // create with the manifest text; the package as loaded, stdout and
    // stderr of the run in out and err.
    int Create(const std::string& manifest, TJigsawProject2& project, std::vector<std::string> options = {},
               std::string* error = nullptr, std::string* out = nullptr, std::string* err = nullptr) {
        WriteText("game.json", manifest);
        // Some tests call Create several times. Without this, a run that returned 0 but wrote
        // nothing would load the package of the run before.
        fs::remove(File("game.pkg"));
        std::vector<std::string> args = {File("game.json"), "-o", File("game.pkg"), "--templates", library};
        args.insert(args.end(), options.begin(), options.end());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int rc = RunPackCommand("create", args, error);
        // Both streams are taken back before anything is loaded or checked, so the capture has
        // ended when Create returns. out and err are filled on failure too.
        const std::string o = ::testing::internal::GetCapturedStdout(),
                          e = ::testing::internal::GetCapturedStderr();
        if (out) *out = o;
        if (err) *err = e;
        // After a failed run project keeps what it held before.
        if (rc == 0) project.LoadFromBytes(ReadFileBytes(File("game.pkg")));
        return rc;
    }

    fs::path dir;
    std::string library;
};

// The leading bytes of a stream.
std::string Head(const TMemoryStream& m, size_t n) {
    // A stream shorter than n gives a shorter string, so a comparison with the expected signature
    // fails instead of reading past the end.
    return std::string(reinterpret_cast<const char*>(m.Memory()), std::min(n, size_t(m.Size())));
}

// Lossless WebP made straight from the bitmap's memory: four bytes a pixel in the order B, G, R,
// A, so a row takes w * 4 bytes. The encoder allocates the output itself; it is copied into the
// vector and then given back with WebPFree.
std::vector<uint8_t> WebP(int w, int h) {
    const TBitmap32 picture = Gradient(w, h);
    uint8_t* out = nullptr;
    const size_t size =
        WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(picture.Bits()), w, h, w * 4, &out);
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// A 1 x 1 GIF.
const std::vector<uint8_t> kGif = {'G', 'I',  'F',  '8',  '9', 'a', 1, 0,    1, 0, 0x80, 0,
                                   0,   0xFF, 0xFF, 0xFF, 0,   0,   0, 0x2C, 0, 0, 0,    0,
                                   1,   0,    1,    0,    0,   2,   2, 0x44, 1, 0, 0x3B};

// An 8-bit RGBA PNG, one filter byte per row.
std::vector<uint8_t> Png(int w, int h) {
    // Rows as PNG compresses them: one filter byte, then four bytes a pixel. At 120 x 90 that is
    // 90 * (1 + 480) = 43290 bytes.
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        raw.push_back(y % 2 ? 1 : 0); // filters "none" and "sub"
        for (int x = 0; x < w; ++x) {
            uint8_t px[4] = {uint8_t(x * 9), uint8_t(y * 7), 128, 255};
            for (int c = 0; c < 4; ++c)
                raw.push_back(y % 2 && x ? uint8_t(px[c] - uint8_t(c == 0 ? 9 : 0)) : px[c]);
        }
    }
    // compressBound gives the room needed in the worst case. compress then puts the real length
    // into zlen, and the buffer is cut to it, since spare bytes would otherwise end up in the IDAT
    // chunk.
    uLongf zlen = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zlen);
    compress(z.data(), &zlen, raw.data(), uLong(raw.size()));
    z.resize(zlen);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The length in front of a chunk counts the data alone, but the CRC covers the type as well.
    // That is why type and data are joined in body first. Both numbers are written with the high
    // byte first.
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
    // Width and height fill just the lowest of their four bytes, so w and h must stay below 256.
    // The 8 and the 6 after them mean 8 bits a channel and RGBA; the last three zeros are the
    // standard compression and filter methods and no interlacing.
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
    EXPECT_EQ(j.at("Title").get<std::string>(), "Caf\u00e9 puzzles");
    // Puzzle pictures and wallpapers share one list: two of the first kind and one of the second.
    ASSERT_EQ(j.at("Pictures").size(), 3u);
    EXPECT_EQ(j.at("Pictures").at(0).at("Name").get<std::string>(), "First");
    EXPECT_EQ(j.at("PuzzleCount").get<int64_t>(), 2);
    EXPECT_EQ(j.at("WallpaperCount").get<int64_t>(), 1);
    EXPECT_EQ(j.at("PlayOrder").get<int64_t>(), 2);
    // The sum is 49. The guide without other play settings gives 48, as the InspectText test
    // shows; "highScores": false adds 0x01, so that bit is set when high scores are off.
    EXPECT_EQ(j.at("Flags").get<int64_t>(), 0x01 | 0x10 | 0x20);
    EXPECT_EQ(j.at("ShadeLevel").get<int64_t>(), 3);
    // The sound has two events: the number 7 names its group directly, and "pick" is the name of
    // group 9. The one sound has ID 1 and must be found in both groups.
    EXPECT_EQ(j.at("SoundGroups").at(9).at("SoundIDs").at(0).get<int64_t>(), 1);
    EXPECT_EQ(j.at("SoundGroups").at(7).at("SoundIDs").size(), 1u);
    EXPECT_EQ(j.at("SoundFormats").at(0).at("Format").get<int64_t>(), 1);
    const TJson& site = j.at("Menus").at(0).at("Children").at(0);
    // A command given by name becomes its number, here 17 for "open", and its text becomes the
    // first parameter. The start action below gives the number 13 itself, which is stored
    // unchanged.
    EXPECT_EQ(site.at("Script").at("ID").get<int64_t>(), 17);
    EXPECT_EQ(site.at("Script").at("Parameter").at(0).at("Data").get<std::string>(), "https://example.org/");
    EXPECT_EQ(j.at("StartAction").at("Scripts").at(0).at("ID").get<int64_t>(), 13);
    EXPECT_EQ(j.at("PieceShapes").size(), 2u);
    // One layout for two puzzle pictures, because b.png alone asks for "storeLayout". It must hold
    // one record for each cell of its grid.
    ASSERT_EQ(j.at("PictureLayouts").size(), 1u);
    const TJson& layout = j.at("PictureLayouts").at(0);
    EXPECT_EQ(int64_t(layout.at("Records").size()),
              layout.at("Columns").get<int64_t>() * layout.at("Rows").get<int64_t>());
    EXPECT_GT(j.at("PreviewImage").at("size").get<int64_t>(), 54);
    EXPECT_EQ(j.at("PieceTemplates").at("crc32").get<std::string>().size(), 8u);
    EXPECT_FALSE(j.at("SkippedSections").get<bool>());

    // resave writes the same bytes; it never replaces its input
    ASSERT_EQ(RunPackCommand("resave", {File("game.pkg"), File("again.pkg"), "--templates", library}, &error),
              0)
        << error;
    // Comparing whole files also covers the parts of the package that the checks above do not look
    // at.
    EXPECT_EQ(ReadFileBytes(File("again.pkg")), ReadFileBytes(File("game.pkg")));
    EXPECT_EQ(RunPackCommand("resave", {File("game.pkg"), File("game.pkg")}, &error), 1);
    EXPECT_NE(error.find("overwrite"), std::string::npos);
}

// Builds a finished game by hand, with the player first, then the package, then a block of extra
// images, and checks that inspect tells the three apart and that resave changes neither end of the
// file.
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
    // The block is followed by its own length and the magic number, eight bytes that can be read
    // from the end of the file. The length does not count these eight bytes.
    trailer.i32(int32_t(tail.size())).i32(int32_t(ExtraImagesMagic));
    tail.insert(tail.end(), trailer.v.begin(), trailer.v.end());
    std::vector<uint8_t> player = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Write("game", AssembleExecutableBytes(player, p.SaveToBytes(), tail));

    TJson j = Inspect(File("game"));
    EXPECT_TRUE(j.at("FindEmbeddedPackage").get<bool>());
    EXPECT_EQ(j.at("LocatePackage").at("Kind").get<std::string>(), "Embedded");
    // The 16 bytes of the player alone, without the package and the images behind it.
    EXPECT_EQ(j.at("BarePlayer").at("size").get<int64_t>(), int64_t(player.size()));
    ASSERT_EQ(j.at("ExtraImages").size(), 1u);
    EXPECT_EQ(j.at("ExtraImages").at(0).at("ImageID").get<int64_t>(), 77);
    const TJson& project = j.at("Project");
    ASSERT_EQ(project.at("Pictures").size(), 1u);
    // The picture was added with ID 3 and no name; the name it shows counts by position from 0,
    // not by ID.
    EXPECT_EQ(project.at("Pictures").at(0).at("Name").get<std::string>(), "Image#0");
    EXPECT_EQ(project.at("PuzzleCount").get<int64_t>(), 1);

    std::string error;
    ASSERT_EQ(RunPackCommand("resave", {File("game"), File("game2"), "--templates", library}, &error), 0)
        << error;
    auto again = ReadFileBytes(File("game2"));
    // Stops the test if the file is no longer than the player, because the comparison below reads
    // player.size() bytes from its start.
    ASSERT_GT(again.size(), player.size());
    EXPECT_TRUE(std::equal(player.begin(), player.end(), again.begin())) << "the bare player is kept";
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), again.end() - std::ptrdiff_t(tail.size())))
        << "the extra images are kept";
    EXPECT_EQ(fs::status(File("game2")).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

// A player that carries no package shows what it is, without a project.
TEST_F(PackCommands, ExecutableWithoutPackage) {
    const std::vector<uint8_t> player = {0x7F, 'E', 'L', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Both tails end like a game's extra images, with a length and the magic number. In emptyBlock
    // the length is 0. In onlyImages it is 8: two bytes and two bytes for the markers and four for
    // the zero after them.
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
        // Finding no package is an answer and not an error, so the status is 0 and the JSON just
        // lacks "Project".
        EXPECT_EQ(status, 0) << DumpJson(j);
        EXPECT_FALSE(j.at("FindEmbeddedPackage").get<bool>());
        EXPECT_EQ(j.at("LocatePackage").at("Kind").get<std::string>(), "None");
        EXPECT_FALSE(j.contains("Project"));
    }
}

// resave: an empty puzzle picture is carried along; one that does not decode
// stops the save with the file, the picture's ID and its name.
TEST_F(PackCommands, ResavePictureWithoutBytes) {
    // The two cases differ in the bytes of the second picture alone. Picture 3 is a good JPEG in
    // both, so a failure can come from picture 7 only.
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
            EXPECT_EQ(j.at("Pictures").at(1).at("Data").at("size").get<int64_t>(), 0);
            // The old package was saved without a library to take templates from; resave is given
            // one, so the new package must have them.
            EXPECT_GT(j.at("PieceTemplates").at("size").get<int64_t>(), 0);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_NE(error.find(File("old.pkg")), std::string::npos) << error;
            EXPECT_NE(error.find(c.Error), std::string::npos) << error;
        }
        // Takes the output away so that the next case starts without it.
        fs::remove(File("new.pkg"));
    }
}

TEST_F(PackCommands, TemplateLibrary) {
    TJson j = Inspect(library);
    ASSERT_EQ(j.at("GridSizes").size(), 2u);
    EXPECT_EQ(j.at("GridSizes").at(1).at(0).get<int64_t>(), 20);
    // Two grid sizes give eight templates. The one at index 2 is vertical, and its first image
    // must be as long as the size recorded for it.
    ASSERT_EQ(j.at("Templates").size(), 8u);
    const TJson& t = j.at("Templates").at(2);
    EXPECT_TRUE(t.at("Vertical").get<bool>());
    EXPECT_EQ(t.at("ImageData").at(0).at("size").get<int64_t>(), t.at("ImageSize").at(0).get<int64_t>());
}

TEST_F(PackCommands, BadInput) {
    int status = 0;
    Write("junk", {1, 2, 3, 4, 5});
    TJson j = Inspect(File("junk"), &status);
    EXPECT_EQ(status, 1);
    // "error" holds the kind of exception, and the cases below are told apart by it: "Exception"
    // for content that makes no sense, "EReadError" for a stream that ends too soon, "EFOpenError"
    // for a file that cannot be opened.
    EXPECT_EQ(j.at("error").get<std::string>(), "Exception");
    EXPECT_FALSE(j.at("message").get<std::string>().empty());

    TJigsawProject2 p;
    p.TemplateLibraryFile = library;
    // An empty project is enough here, since the bytes are only cut: the last 10 are dropped for
    // one file, and just the first 12 are kept for the other.
    auto bytes = p.SaveToBytes();
    // a body cut short inflates to nothing; a preview cut short is a short read
    Write("short-body.pkg", std::vector<uint8_t>(bytes.begin(), bytes.end() - 10));
    j = Inspect(File("short-body.pkg"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.at("error").get<std::string>(), "Exception");
    EXPECT_EQ(j.at("message").get<std::string>(), "Stream data contains invalid project format.");
    Write("short-preview.pkg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12));
    j = Inspect(File("short-preview.pkg"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.at("error").get<std::string>(), "EReadError");
    EXPECT_EQ(j.at("message").get<std::string>(), "Stream read error");

    j = Inspect(File("missing"), &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(j.at("error").get<std::string>(), "EFOpenError");
}

// Every mistake in a manifest stops create with the manifest's name, the
// line and the place of the mistake, and nothing is written.
TEST_F(PackCommands, ManifestMistakesSayWhere) {
    Write("a.jpg", Jpeg(64, 48));
    // This has the whole PNG signature, so it is taken as a PNG and fails in the decoder. The file
    // junk has no known signature and is refused before that, with the list of formats.
    Write("junk.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
    Write("junk", {1, 2, 3, 4, 5});
    // A correct picture list. Cases built on it have one mistake elsewhere, so the message cannot
    // be about the pictures.
    const std::string pic = R"("pictures": [{"file": "a.jpg"}])";
    struct Case {
        std::string Manifest, Expected;
    } cases[] = {
        {"{\"pictures\": [", "bad.json:1:15: not valid JSON"},
        {"{}", "no puzzle picture"},
        {"[1]", "bad.json: the manifest is one JSON object"},
        {R"({"pictures": [{"file": "none.jpg"}]})", "bad.json:1: pictures[0].file: none.jpg: cannot read"},
        {R"({"pictures": [{"file": "junk"}]})", "junk: not a picture the tool reads; pictures are JPEG"},
        {R"({"pictures": [{"file": "junk.png"}]})", "bad.json:1: pictures[0].file: junk.png: PNG: "},
        {R"({"pictures": [{"name": "x"}]})", "pictures[0].file: this key is needed"},
        // misspelt and unknown keys, with the nearest known key
        {"{" + pic + ",\n\"sonds\": []}",
         "bad.json:2: sonds: unknown key \"sonds\" (the nearest known key is \"sounds\")"},
        {"{\"pictures\": [\n{\"file\": \"a.jpg\",\n \"nmae\": \"x\"}]}",
         "bad.json:3: pictures[0].nmae: unknown key \"nmae\" (the nearest known key is \"name\")"},
        {"{" + pic + ", \"play\": {\"colour\": 1}}", "play.colour: unknown key \"colour\""},
        {"{" + pic + ", \"title\": \"a\", \"title\": \"b\"}", "the key \"title\" is given twice"},
        // keys the package cannot keep
        {"{" + pic + ", \"play\": {\"edgeColor\": \"#404040\"}}",
         "play.edgeColor: a package cannot store an edge colour"},
        // values
        {"{" + pic + ", \"play\": {\"order\": \"backwards\"}}",
         "play.order: \"choose\", \"sequential\" or \"random\""},
        {"{" + pic + ", \"play\": {\"shadeLevel\": 9}}", "play.shadeLevel: a whole number from 0 to 7"},
        {"{" + pic + ", \"menus\": [{\"caption\": \"x\", \"command\": \"new-gme\"}]}",
         "menus[0].command: unknown command \"new-gme\" (the nearest known command is \"new-game\")"},
        {"{" + pic + ", \"title\": \"Caf\u00e9 \u2192 harbour\"}",
         "title: the character \"\u2192\" (U+2192) cannot be stored"},
        {"{" + pic + ", \"sounds\": [{\"file\": \"a.jpg\"}]}", "sounds[0].file: a.jpg: sounds are .wav"},
        {"{" + pic + ", \"wallpaper\": 0}", "wallpaper: there are no \"wallpapers\""},
        {"{" + pic + ", \"wallpapers\": [{\"file\": \"a.jpg\"}], \"wallpaper\": \"b.jpg\"}",
         "wallpaper: no wallpaper has the file \"b.jpg\""},
    };
    for (const auto& c : cases) {
        WriteText("bad.json", c.Manifest);
        std::string error;
        EXPECT_EQ(RunPackCommand("create", {File("bad.json"), "-o", File("bad.pkg"), "--templates", library},
                                 &error),
                  1)
            << c.Manifest;
        // Expected may be any part of the message; several cases leave out the file name and line
        // and check the place and the reason alone.
        EXPECT_NE(error.find(c.Expected), std::string::npos) << c.Manifest << "\n  gives: " << error;
        EXPECT_FALSE(fs::exists(File("bad.pkg")));
    }
}

// Every picture format an author brings is stored as the game stores it:
// puzzle pictures as JPEG, wallpapers as BMP, JPEG or GIF; the manifest
// chooses the wallpaper shown.
TEST_F(PackCommands, PictureFormats) {
    Write("a.jpg", Jpeg(64, 48));
    // The capital extension is deliberate: this file must be read like a.jpg.
    Write("b.JPEG", Jpeg(64, 48));
    Write("c.png", EncodePng(Gradient(64, 48)));
    Write("d.webp", WebP(64, 48));
    Write("e.bmp", EncodeBmp(Gradient(64, 48), TBmpBitDepth::bd24));
    Write("f.gif", kGif);
    const std::string pictures = R"("pictures": [{"file": "a.jpg"}, {"file": "b.JPEG"}, {"file": "c.png"},
        {"file": "d.webp"}, {"file": "e.bmp"}, {"file": "f.gif"}],
      "wallpapers": [{"file": "e.bmp"}, {"file": "d.webp"}, {"file": "f.gif"}])";
    TJigsawProject2 p;
    std::string error;
    ASSERT_EQ(Create("{" + pictures + "}", p, {}, &error), 0) << error;
    // Six puzzle pictures come first and the three wallpapers after them, at indexes 6 to 8. The
    // checks below and the wallpaper choices depend on this order.
    ASSERT_EQ(p.Pictures.size(), 9u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(Head(p.Pictures[i]->Data, 2), "\xFF\xD8") << p.Pictures[i]->Name;
    // Encoding a JPEG again would lose quality and change its bytes, so the stored data must equal
    // the file.
    EXPECT_EQ(ReadFileBytes(File("a.jpg")), p.Pictures[0]->Data.Bytes()) << "a JPEG is kept as it is";
    EXPECT_EQ(Head(p.Pictures[6]->Data, 2), "BM");
    // The same d.webp is used as puzzle picture and as wallpaper and becomes a JPEG in both
    // places. The BMP and the GIF are converted as puzzle pictures but keep their format as
    // wallpapers.
    EXPECT_EQ(Head(p.Pictures[7]->Data, 2), "\xFF\xD8");
    EXPECT_EQ(Head(p.Pictures[8]->Data, 3), "GIF");

    // the wallpaper shown: the first by default, else by file name or index
    struct Case {
        std::string Choice;
        // The index counts in the whole picture list, while the manifest counts wallpapers alone:
        // "wallpaper": 1 is the second wallpaper, so 6 + 1 = 7, and f.gif is the third, so 6 + 2 =
        // 8.
        int32_t Index;
    } cases[] = {{"", 6}, {R"(, "wallpaper": "f.gif")", 8}, {R"(, "wallpaper": 1)", 7}};
    for (const auto& c : cases) {
        TJigsawProject2 q;
        ASSERT_EQ(Create("{" + pictures + c.Choice + "}", q, {}, &error), 0) << error;
        EXPECT_EQ(q.WallpaperIndex, c.Index) << c.Choice;
    }
}

// Pictures beyond what the game uses are scaled down with a note, or
// refused with --keep-size; the cap is checked before a picture is decoded.
TEST_F(PackCommands, LargePictures) {
    Write("wide.png", EncodePng(Gradient(2400, 60)));
    // a JPEG whose header says 12000 x 9000
    std::vector<uint8_t> huge = Jpeg(16, 16);
    // Looks for the baseline frame header, marker FF C0. Behind the marker come two bytes of
    // length and one of precision, then height and width with the high byte first: 9000 becomes
    // 0x23 0x28 and 12000 becomes 0x2E 0xE0. The loop bound keeps i + 8 inside the vector. The
    // coded picture data stays that of 16 x 16.
    for (size_t i = 0; i + 9 < huge.size(); ++i)
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = 9000 >> 8, huge[i + 6] = 9000 & 0xFF, huge[i + 7] = 12000 >> 8,
                     huge[i + 8] = 12000 & 0xFF;
            break;
        }
    Write("harbour.jpg", huge);

    TJigsawProject2 p;
    std::string error, err;
    ASSERT_EQ(Create(R"({"pictures": [{"file": "wide.png"}]})", p, {}, &error, nullptr, &err), 0) << error;
    // WorkingPictureSize changes w and h in place to the size the game works with. The expected
    // size comes from that function, so this test follows it if its limits change.
    int w = 2400, h = 60;
    WorkingPictureSize(w, h);
    const TBitmap32 stored = DecodeJpeg(p.Pictures[0]->Data.Bytes());
    EXPECT_EQ(stored.Width(), w);
    EXPECT_EQ(stored.Height(), h);
    EXPECT_NE(err.find("note: wide.png: the picture is 2400 x 60; stored at " + std::to_string(w) + " x " +
                       std::to_string(h)),
              std::string::npos)
        << err;

    // With --keep-size wide.png is refused for being larger than the game shows it, and
    // harbour.jpg for passing the limit of 8192 on both sides.
    struct Case {
        std::string File, Expected;
    } cases[] = {{"wide.png",
                  "game.json:1: pictures[0].file: wide.png: the picture is 2400 x 60; the game shows it at"},
                 {"harbour.jpg", "game.json:1: pictures[0].file: harbour.jpg: the picture is 12000 x 9000; "
                                 "the largest is 8192 x 8192"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Create(R"({"pictures": [{"file": ")" + c.File + "\"}]}", p, {"--keep-size"}, &error), 1);
        EXPECT_NE(error.find(c.Expected), std::string::npos) << error;
    }
}

// A manifest without menus gets the standard menus: a complete game.
TEST_F(PackCommands, StandardMenus) {
    Write("a.jpg", Jpeg(64, 48));
    TJigsawProject2 p;
    std::string error;
    ASSERT_EQ(Create(R"({"pictures": [{"file": "a.jpg"}]})", p, {}, &error), 0) << error;
    // Writes the menus out as text, one line for each top menu with its caption and the command
    // IDs of its items, so that a single comparison covers captions, order and commands. An item
    // without a script would break the loop.
    std::string menus;
    for (const auto& top : p.Menus) {
        menus += top->Caption + ":";
        for (const auto& item : top->Children)
            menus += " " + std::to_string(item->Script->ID);
        menus += "\n";
    }
    EXPECT_EQ(menus, "&Game: 15 1 2 -1 23 -1 3\n&Play: 10 7 -1 6 27 28 -1 24\n&Help: 4 5\n");
}

// OGG and FLAC sounds go in as WAV; the other formats as they are.
TEST_F(PackCommands, SoundFormats) {
    fs::copy_file(std::string(VELMORA_TEST_DATA) + "/sounds/tone.ogg", File("tone.ogg"));
    fs::copy_file(std::string(VELMORA_TEST_DATA) + "/sounds/tone.flac", File("tone.flac"));
    Write("a.jpg", Jpeg(64, 48));
    // Four bytes will do, because a .mid file is stored as it is and not decoded.
    Write("theme.mid", {'M', 'T', 'h', 'd'});
    TJigsawProject2 p;
    std::string error;
    ASSERT_EQ(Create(R"({"pictures": [{"file": "a.jpg"}], "sounds": [{"file": "tone.ogg", "events": ["pick"]},
                         {"file": "tone.flac"}, {"file": "theme.mid", "events": ["music"]}]})",
                     p, {}, &error),
              0)
        << error;
    ASSERT_EQ(p.Sounds.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Head(p.Sounds[i]->Data, 4), "RIFF") << p.Sounds[i]->Name;
        // 44 bytes of WAV header and 4000 frames of two channels with two bytes each make 16044
        // bytes. A sound of 0.2 s has 8820 frames, 35280 bytes, so the limit leaves room and still
        // fails for a header with few or no samples.
        EXPECT_GT(p.Sounds[i]->Data.Size(), 44 + 2 * 2 * 4000) << "0.2 s at 44.1 kHz, stereo";
        EXPECT_EQ(p.SoundFormats.FormatOf(int32_t(p.Sounds[i]->ID)), sfWAV);
    }
    EXPECT_EQ(p.SoundFormats.FormatOf(int32_t(p.Sounds[2]->ID)), sfMIDI);
    EXPECT_EQ(Head(p.Sounds[2]->Data, 4), "MThd");
}

// create says in one line what it wrote; --quiet keeps it silent; every
// command prints its usage for --help.
TEST_F(PackCommands, Feedback) {
    // The manifest made from these files has one picture, one sound and one start page, so the
    // summary must use the singular for them and the plural for "0 wallpapers".
    Write("a.jpg", Jpeg(64, 48));
    Write("click.wav", {'R', 'I', 'F', 'F'});
    const std::string manifest = R"({"pictures": [{"file": "a.jpg"}], "sounds": [{"file": "click.wav"}],
        "startAction": [{"command": "html-page", "text": "welcome.html,400,300"}]})";
    TJigsawProject2 p;
    std::string out;
    ASSERT_EQ(Create(manifest, p, {}, nullptr, &out), 0);
    // Position 0 means that the output begins with the path of the package, with nothing printed
    // before it.
    EXPECT_EQ(out.find(File("game.pkg") + ": "), 0u) << out;
    EXPECT_NE(out.find(" bytes: 1 picture, 0 wallpapers, 1 sound, 1 page\n"), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    ASSERT_EQ(Create(manifest, p, {"--quiet"}, nullptr, &out), 0);
    EXPECT_EQ(out, "");

    // --help is given without any file names; the commands must answer with status 0 and not
    // complain about missing arguments.
    for (const char* command : {"create", "bundle", "inspect", "resave", "cut", "templates"}) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(RunPackCommand(command, {"--help"}), 0);
        EXPECT_EQ(
            ::testing::internal::GetCapturedStdout().find(std::string("usage: velmora-pack ") + command), 0u)
            << command;
    }
}

// inspect's text form is for people; --json keeps every field.
TEST_F(PackCommands, InspectText) {
    Write("a.jpg", Jpeg(64, 48));
    TJigsawProject2 p;
    ASSERT_EQ(Create(R"({"pictures": [{"file": "a.jpg"}], "play": {"guide": true}})", p), 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(RunPackCommand("inspect", {File("game.pkg")}), 0);
    const std::string text = ::testing::internal::GetCapturedStdout();
    // The line breaks at both ends make this match a whole line. 48 is 0x10 and 0x20 together; bit
    // 0x01 is clear, and so high scores are shown as on. The manifest sets the guide alone, the
    // rest are defaults.
    EXPECT_NE(text.find("\nFlags: 48 (high scores on, drag mode on, guide shown, preview shown)\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nEdgeColor: not stored"), std::string::npos);
    EXPECT_NE(text.find("\nPieceTemplates: "), std::string::npos);
    // The manifest has no title, so this is the default one.
    EXPECT_NE(text.find("\nTitle: \"Velmora Jigsaw\"  # window title\n"), std::string::npos);
    for (const char* hidden : {"SpareByte", "SpareFlag", "Extension", "Reserved", "IndexesLoaded"})
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    const TJson j = Inspect(File("game.pkg"));
    // SpareByte is one of the names the text form must not show; here it is present with its
    // value.
    EXPECT_EQ(j.at("SpareByte").get<int64_t>(), 7);
    EXPECT_EQ(j.at("Flags").get<int64_t>(), 48);
}

// cut reads every picture format and writes PNG, BMP or JPEG by the output's
// extension; any other extension is refused before anything is cut.
TEST_F(PackCommands, CutPictures) {
    Write("a.webp", WebP(120, 90));
    // Magic is the signature the written file must start with. In "\x89PNG" the hex escape ends
    // before the P, which is no hex digit. The capital .JPG checks that the case of the extension
    // does not matter.
    struct Case {
        std::string Output, Magic;
    } cases[] = {{"cut.png", "\x89PNG"}, {"cut.bmp", "BM"}, {"cut.JPG", "\xFF\xD8"}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        std::string error;
        EXPECT_EQ(RunPackCommand(
                      "cut", {File("a.webp"), "--level", "0", "--templates", library, "-o", File(c.Output)},
                      &error),
                  0)
            << error;
        ::testing::internal::GetCapturedStdout();
        // The signature is read from the start of the file, so the output must have at least as
        // many bytes as Magic.
        const std::vector<uint8_t> bytes = ReadFileBytes(File(c.Output));
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(c.Magic.size())), c.Magic)
            << c.Output;
    }
    std::string error;
    // The picture is the one that was cut without trouble above, so the extension .tif is what the
    // message must be about.
    EXPECT_EQ(RunPackCommand("cut", {File("a.webp"), "--level", "0", "-o", File("cut.tif")}, &error), 1);
    EXPECT_NE(error.find("cut.tif: pictures are written as .png, .bmp, .jpg or .jpeg"), std::string::npos)
        << error;
    EXPECT_FALSE(fs::exists(File("cut.tif")));
}
