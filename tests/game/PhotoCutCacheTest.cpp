/*
 * Checks that the templates of a cut are kept in a file in the puzzle's folder, taken from there
 * on a resume, and drawn anew when the file does not fit. The expected templates come straight
 * from GenerateTemplateLibrary, and collections are compared by their serialised bytes. The
 * fixture's tests go through PhotoCutTemplates and a real folder. The last test works in memory:
 * PhotoCutCacheBytes makes a file, and ReadPhotoCutCache must take it or refuse it. The cases
 * start from SmallCut, so that one input, byte or template can be changed while the rest stays as
 * it was.
 */
#include "game/PhotoCutCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/PhotoTestSupport.h"
#include "pieces/TemplateGenerator.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Serialised(const TQXJigsawPieceCollection& c) {
    TMemoryStream s;
    c.SaveToStream(s);
    return s.Bytes();
}

// A 5 x 4 cut of 40 x 36 cells: 16 templates of each orientation.
TPhotoCutInputs SmallCut(uint64_t seed = 7) {
    TPhotoCutInputs in;
    for (size_t i = 0; i < in.PictureHash.size(); ++i)
        in.PictureHash[i] = uint8_t(i * 3 + 1);
    in.Grid = {5, 4};
    // The cell size is derived from the picture: 200 / 5 = 40 and 144 / 4 = 36 come out even, so
    // nothing is trimmed.
    in.Size = PhotoCutSize(200, 144, in.Grid);
    in.Seed = seed;
    return in;
}

void Generate(TQXJigsawPieceCollection& c, const TPhotoCutInputs& in) {
    GenerateTemplateLibrary(c, PhotoCutTemplateOptions(in.Size, in.Grid, in.Seed));
}

class TPhotoCutCacheFiles : public TPhotoFolderTest {
protected:
    std::string CacheFile() const { return Path(kPhotoCutCacheName); }
};

TEST_F(TPhotoCutCacheFiles, FirstBuildWritesTheCacheAndResumeReadsIt) {
    const TPhotoCutInputs in = SmallCut();
    TQXJigsawPieceCollection made, expected;
    Generate(expected, in);
    PhotoCutTemplates(made, Dir.string(), in);
    EXPECT_EQ(Serialised(made), Serialised(expected));
    ASSERT_TRUE(fs::exists(CacheFile()));

    // a cache that holds other (valid) templates under this puzzle's key is
    // what a resume takes: it does not draw them again
    TQXJigsawPieceCollection other;
    // Seed 8 gives templates the caller did not ask for, while the planted file carries the key of
    // seed 7. Only a call that reads the file can return them; one that draws would give those of
    // seed 7.
    Generate(other, SmallCut(8));
    const std::vector<uint8_t> planted = PhotoCutCacheBytes(in, other);
    WriteFileAtomically(CacheFile(), planted.data(), planted.size());
    TQXJigsawPieceCollection resumed;
    PhotoCutTemplates(resumed, Dir.string(), in);
    EXPECT_EQ(Serialised(resumed), Serialised(other));
}

TEST_F(TPhotoCutCacheFiles, ADamagedOrForeignCacheIsMadeAgainAndWrittenOver) {
    const TPhotoCutInputs in = SmallCut();
    TQXJigsawPieceCollection expected;
    Generate(expected, in);
    // One content is four bytes long, the other 300 bytes of 0xff. Each round plants its own,
    // because the round before left a good cache behind.
    for (const std::string& content : {std::string("VJCT"), std::string(300, '\xff')}) {
        WriteFileAtomically(CacheFile(), content.data(), content.size());
        TQXJigsawPieceCollection made;
        PhotoCutTemplates(made, Dir.string(), in);
        EXPECT_EQ(Serialised(made), Serialised(expected));
        // The file on disk must now read back for the same inputs, so that the next resume need
        // not draw.
        TQXJigsawPieceCollection reread;
        EXPECT_TRUE(ReadPhotoCutCache(ReadFileBytes(CacheFile()), in, reread));
    }
    // a folder that cannot hold the cache: the templates all the same
    TQXJigsawPieceCollection made;
    PhotoCutTemplates(made, Path("gone/deeper"), in);
    EXPECT_EQ(Serialised(made), Serialised(expected));
    EXPECT_FALSE(fs::exists(Path("gone")));
}

TEST(PhotoCutCache, AnythingButThisCutsTemplatesIsRefused) {
    const TPhotoCutInputs in = SmallCut();
    TQXJigsawPieceCollection good;
    Generate(good, in);
    const std::vector<uint8_t> bytes = PhotoCutCacheBytes(in, good);
    {
        TQXJigsawPieceCollection read;
        ASSERT_TRUE(ReadPhotoCutCache(bytes, in, read));
        EXPECT_EQ(Serialised(read), Serialised(good));
    }
    const auto refused = [&](const std::vector<uint8_t>& file, const TPhotoCutInputs& inputs) {
        TQXJigsawPieceCollection read;
        // The 9 x 9 entry is there to be lost: a reader that clears or fills its output before it
        // has checked the whole file fails the comparison below.
        read.GridSizes = {{9, 9}};
        const bool ok = ReadPhotoCutCache(file, inputs, read);
        // untouched when refused
        return !ok && read.GridSizes.size() == 1 && read.GridSizes[0].Width == 9 && read.Templates.empty();
    };

    // damaged files: cut short anywhere, a byte changed anywhere, another version
    for (size_t n : {size_t(0), size_t(7), size_t(71), size_t(72), bytes.size() / 2, bytes.size() - 1})
        EXPECT_TRUE(refused(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)), in)) << n;
    for (size_t at :
         {size_t(0), size_t(4), size_t(5), size_t(6), size_t(20), size_t(50), size_t(80), bytes.size() - 1}) {
        std::vector<uint8_t> flipped = bytes;
        // Flipping one bit always changes the byte, for example 0x00 to 0x10, and the fresh copy
        // keeps the damage to one byte a round.
        flipped[at] ^= 0x10;
        EXPECT_TRUE(refused(flipped, in)) << at;
    }
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_TRUE(refused(longer, in));

    // another puzzle's inputs
    const std::vector<std::function<void(TPhotoCutInputs&)>> others = {
        [](TPhotoCutInputs& i) { ++i.Seed; },
        [](TPhotoCutInputs& i) { i.PictureHash[31] ^= 1; },
        [](TPhotoCutInputs& i) { i.Grid.Columns = 6; },
        [](TPhotoCutInputs& i) { ++i.Size.CellWidth; },
    };
    for (size_t k = 0; k < others.size(); ++k) {
        // Size stays as it was when Grid.Columns becomes 6, so the grid has to count by itself, as
        // does the cell width without the total width.
        TPhotoCutInputs changed = in;
        others[k](changed);
        EXPECT_TRUE(refused(bytes, changed)) << k;
    }

    // written under the right key and checksum, but not what the generator
    // makes for the cut: a template less, another cell side, a vertical one
    // among the horizontal, codes that stop short or run on
    const std::vector<std::function<void(TQXJigsawPieceCollection&)>> forged = {
        [](TQXJigsawPieceCollection& c) { c.Templates.pop_back(); },
        [](TQXJigsawPieceCollection& c) { c.GridSizes[0].Width = 41; },
        [](TQXJigsawPieceCollection& c) { c.Templates[0].Width = 41; },
        [](TQXJigsawPieceCollection& c) { std::swap(c.Templates.front(), c.Templates.back()); },
        [](TQXJigsawPieceCollection& c) { c.Templates[3].Height = 0; },
        [](TQXJigsawPieceCollection& c) {
            // Data and ImageSize shrink together, so the two still agree and only the code itself
            // ends early.
            c.Templates[2].ImageData[1].pop_back();
            --c.Templates[2].ImageSize[1];
        },
        [](TQXJigsawPieceCollection& c) {
            c.Templates[5].ImageData[0].push_back(1);
            ++c.Templates[5].ImageSize[0];
        },
        [](TQXJigsawPieceCollection& c) { c.Templates[1].ImageSize[0] = 0; },
    };
    for (size_t k = 0; k < forged.size(); ++k) {
        TQXJigsawPieceCollection bad;
        // Generated afresh each round, so that one forgery does not carry over into the next.
        Generate(bad, in);
        forged[k](bad);
        EXPECT_TRUE(refused(PhotoCutCacheBytes(in, bad), in)) << k;
    }
}

} // namespace
