#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "framework/uQXFunc.h"
#include "pieces/TemplateGenerator.h"
#include "platform/Streams.h"

namespace {

std::vector<uint8_t> Serialised(const TQXJigsawPieceCollection& c) {
    TMemoryStream s;
    c.SaveToStream(s);
    return s.Bytes();
}

// Walks an image's codes: every row must end exactly at the template's
// width and the codes must end with the last row.
bool RowsCoveredExactly(const std::vector<uint8_t>& code, int width, int height) {
    size_t pos = 0;
    for (int r = 0; r < height; ++r) {
        int x = 0;
        while (x < width) {
            if (pos >= code.size()) return false;
            const int b = code[pos++];
            if (b >= 193) {
                x += b - 192;
            } else if (b >= 65) {
                const int n = b - (b >= 129 ? 128 : 64);
                pos += size_t(n);
                x += n;
            } else {
                if (pos >= code.size()) return false;
                const int kind = code[pos++];
                if (kind == 209)
                    pos += size_t(b);
                else if (kind != 0 && kind != 208)
                    return false; // we never write stray bytes
                x += b;
            }
        }
        if (x != width || pos > code.size()) return false;
    }
    return pos == code.size();
}

// Generated once for the tests that look at the library we ship.
TQXJigsawPieceCollection& ShippedLibrary() {
    static TQXJigsawPieceCollection lib;
    if (lib.GridSizes.empty()) GenerateTemplateLibrary(lib, TTemplateGeneratorOptions{});
    return lib;
}

} // namespace

TEST(TemplateGeneratorTest, SameSeedSameLibrary) {
    TTemplateGeneratorOptions options;
    options.GridSizes = {{64, 64}, {30, 30}};
    options.TemplatesPerOrientation = 3;
    TQXJigsawPieceCollection a, b, c;
    GenerateTemplateLibrary(a, options);
    GenerateTemplateLibrary(b, options);
    options.Seed = 2;
    GenerateTemplateLibrary(c, options);
    EXPECT_EQ(Serialised(a), Serialised(b));
    EXPECT_NE(Serialised(a), Serialised(c));
    // Natural variety: no two knobs of a grid size are coded alike.
    for (int i = 0; i < a.TemplateCount(); ++i)
        for (int j = i + 1; j < a.TemplateCount(); ++j)
            EXPECT_NE(a.Template(i).ImageData, a.Template(j).ImageData) << i << " " << j;
}

TEST(TemplateGeneratorTest, ShippedLibraryHasEveryGridSizeWithValidTemplates) {
    const TQXJigsawPieceCollection& lib = ShippedLibrary();
    ASSERT_FALSE(lib.GridSizes.empty());
    EXPECT_LE(lib.TemplateCount(), 255); // piece shapes store index + 1 in a byte
    std::map<std::pair<int, bool>, int> count;
    for (int i = 0; i < lib.TemplateCount(); ++i) {
        const TQXPieceTemplate& t = lib.Template(i);
        ASSERT_LT(t.GridIndex, lib.GridSizes.size());
        const TGridSize g = lib.GridSizes[t.GridIndex];
        ++count[{t.GridIndex, t.Vertical}];
        if (t.Vertical) {
            EXPECT_EQ(t.Height, g.Height) << i;
            EXPECT_EQ(t.Width % 2, 0) << i;
        } else {
            EXPECT_EQ(t.Width, g.Width) << i;
            EXPECT_EQ(t.Height % 2, 0) << i;
        }
        EXPECT_LE(std::max(t.Width, t.Height), 255) << i;
        for (int k = 0; k < 2; ++k) {
            EXPECT_GT(t.ImageSize[size_t(k)], 0);
            EXPECT_TRUE(RowsCoveredExactly(t.ImageData[size_t(k)], t.Width, t.Height)) << i << " image " << k;
        }
    }
    for (size_t g = 0; g < lib.GridSizes.size(); ++g) {
        EXPECT_LE(std::max(lib.GridSizes[g].Width, lib.GridSizes[g].Height), 255);
        const int wanted = TemplatesPerOrientation(TTemplateGeneratorOptions{}, lib.GridSizes[g]);
        EXPECT_GE(wanted, 4);
        EXPECT_EQ((count[{int(g), false}]), wanted) << g;
        EXPECT_EQ((count[{int(g), true}]), wanted) << g;
    }
}

TEST(TemplateGeneratorTest, TheTwoImagesOfATemplateAreComplementary) {
    TTemplateGeneratorOptions options;
    options.GridSizes = {{126, 114}, {54, 54}, {30, 30}};
    options.TemplatesPerOrientation = 4;
    TQXJigsawPieceCollection lib;
    GenerateTemplateLibrary(lib, options);
    constexpr TColor32 grey = 0xFF808080u;
    for (int i = 0; i < lib.TemplateCount(); ++i) {
        const TQXPieceTemplate& t = lib.Template(i);
        TBitmap32 a(t.Width, t.Height), b(t.Width, t.Height);
        a.Clear(grey);
        b.Clear(grey);
        lib.DrawEdgeTemplate(t, 0, 0, 0, a); // image 0
        lib.DrawEdgeTemplate(t, 0, 0, 2, b); // image 1
        int tabPixels = 0, overlap = 0;
        for (int y = 0; y < t.Height; ++y)
            for (int x = 0; x < t.Width; ++x) {
                const TColor32 p = a.Pixel(x, y), q = b.Pixel(x, y);
                ASSERT_FALSE(p == 0 && q == 0) << "hole in both, template " << i << " at " << x << "," << y;
                ASSERT_FALSE(p == grey && q == grey)
                    << "inside both, template " << i << " at " << x << "," << y;
                const int across = t.Vertical ? x : y, half = (t.Vertical ? t.Width : t.Height) / 2;
                // Image 0 shapes the piece below (horizontal) or left (vertical) of the boundary;
                // a picture pixel kept outside a piece's own side is its knob.
                const bool sideOfImage0 = t.Vertical ? across < half : across >= half;
                if ((sideOfImage0 ? q : p) != 0 && std::abs(across - half) >= 3) ++tabPixels;
                if (p != 0 && q != 0) ++overlap;
            }
        EXPECT_GT(tabPixels, 20) << "template " << i << " has no knob";
        // Only the seam (outline, fringe, bevel) is drawn by both pieces.
        EXPECT_LT(overlap, (t.Vertical ? t.Height : t.Width) * 20) << i;
    }
}

// Every level gives a piece count in range and keeps the picture's shape:
// the board's aspect differs from the picture's by at most 3%.
TEST(TemplateGeneratorTest, ShippedLibraryFitsCommonPicturesAtEveryLevel) {
    TQXJigsawPieceCollection& lib = ShippedLibrary();
    StandardFunc().SetSeed(11);
    // 4:3, 3:2, 16:10, 16:9, 5:4 and 1:1, small and large, each also upright.
    const std::pair<int, int> pictures[] = {
        {640, 480},  {800, 600},  {1024, 768}, {1600, 1200}, {720, 480},   {1200, 800},
        {1500, 1000}, {1280, 800}, {1920, 1200}, {854, 480},  {1280, 720},  {1920, 1080},
        {1280, 1024}, {600, 600},  {1024, 1024}, {1080, 1080}};
    for (auto [across, down] : pictures)
        for (bool upright : {false, true}) {
            if (upright && across == down) continue;
            const int w = upright ? down : across, h = upright ? across : down;
            lib.SourcePicture.SetSize(w, h);
            for (int level = 0; level <= 5; ++level) {
                lib.Difficulty = uint8_t(level);
                lib.FitPicture();
                const int n = lib.Columns() * lib.Rows();
                const TPieceCountRange range = FitRange(level);
                EXPECT_GE(n, std::max(range.Min, 9)) << w << "x" << h << " level " << level;
                EXPECT_LE(n, level == 5 ? 400 : range.Max) << w << "x" << h << " level " << level;
                const double change =
                    (double(lib.PictureWidth()) / lib.PictureHeight()) / (double(w) / h) - 1;
                EXPECT_LE(std::abs(change), 0.03) << w << "x" << h << " level " << level << ": board "
                                                  << lib.PictureWidth() << "x" << lib.PictureHeight();
                if (w == 640 && h == 480 && (level == 0 || level == 5)) {
                    lib.BuildPieces();
                    EXPECT_EQ(lib.PieceCount(), n);
                }
            }
        }
}

// Where a piece's horizontal and vertical templates meet, every pixel of the
// corner is drawn once: no edge pixel under the other template's outline (an
// opaque black dot) and no ring darkened or lightened twice.
TEST(TemplateGeneratorTest, InnerCornersAreDrawnOnce) {
    TQXJigsawPieceCollection& lib = ShippedLibrary();
    const TColor32 flat = Color32(0x6A, 0x70, 0x76);
    lib.ShadeLevel = 7;
    const std::array<uint8_t, 256> shade = lib.ShadeTable();
    const unsigned darkest = std::max<unsigned>(shade[255], lib.OutlineAlpha());
    const auto lowest = [&](unsigned c) { return (c * (256 - darkest) + 128) >> 8; };
    const auto highest = [&](unsigned c) { return (256 * c + 128 + (255 - c) * shade[255]) >> 8; };
    StandardFunc().SetSeed(5);
    for (size_t g = 0; g < lib.GridSizes.size(); ++g) {
        const TGridSize size = lib.GridSizes[g];
        lib.SourcePicture.SetSize(4 * size.Width, 4 * size.Height);
        lib.SourcePicture.Clear(flat);
        lib.SelectGridSize(int(g));
        lib.BuildPieces();
        const int lines = size.Width > 100 ? 4 : size.Width >= 50 ? 3 : 2, side = lines + 2;
        int bad = 0;
        for (const TQXPuzzlePieceItem& p : lib.Pieces) {
            const int cL = p.LeftTemplate >= 0 ? lib.Template(p.LeftTemplate).Width / 2 : 0;
            const int cT = p.TopTemplate >= 0 ? lib.Template(p.TopTemplate).Height / 2 : 0;
            const int cR = cL + size.Width, cB = cT + size.Height;
            for (int corner = 0; corner < 4; ++corner) {
                const bool right = corner & 1, bottom = corner & 2;
                if ((right ? p.RightTemplate : p.LeftTemplate) < 0 || (bottom ? p.BottomTemplate : p.TopTemplate) < 0)
                    continue; // a border draws its own lines
                for (int dy = 0; dy < side; ++dy)
                    for (int dx = 0; dx < side; ++dx) {
                        const int x = right ? cR - 1 - dx : cL + dx, y = bottom ? cB - 1 - dy : cT + dy;
                        const TColor32 c = p.Bitmap.Pixel(x, y);
                        const unsigned r = (c >> 16) & 0xFF, b = c & 0xFF;
                        if ((c >> 24) != 255 || r < lowest(0x6A) || r > highest(0x6A) || b < lowest(0x76) ||
                            b > highest(0x76)) {
                            if (++bad <= 5)
                                ADD_FAILURE() << "grid " << int(size.Width) << "x" << int(size.Height) << " corner " << corner
                                              << " at " << x << "," << y << ": " << std::hex << c;
                        }
                    }
            }
        }
        EXPECT_EQ(bad, 0) << "grid " << int(size.Width) << "x" << int(size.Height);
    }
    lib.ShadeLevel = 0;
}
