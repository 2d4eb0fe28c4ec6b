#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "framework/uQXFunc.h"
#include "pieces/TemplateGenerator.h"
#include "platform/Streams.h"
#include "platform/WorkerPool.h"

namespace {

std::vector<uint8_t> Serialised(const TQXJigsawPieceCollection& c) {
    TMemoryStream s;
    c.SaveToStream(s);
    return s.Bytes();
}

// The library we ship, as the build wrote it (velmora-pack templates, the
// default options); generated here, once per process, where the build has not
// written it. CTest runs each case in a process of its own.
TQXJigsawPieceCollection& ShippedLibrary() {
    static TQXJigsawPieceCollection lib;
    if (!lib.GridSizes.empty()) return lib;
#ifdef VELMORA_BUILT_TEMPLATES
    if (std::filesystem::is_regular_file(VELMORA_BUILT_TEMPLATES)) {
        TMemoryStream file(ReadFileBytes(VELMORA_BUILT_TEMPLATES));
        lib.LoadFromStream(file);
        return lib;
    }
#endif
    GenerateTemplateLibrary(lib, TTemplateGeneratorOptions{});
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
            EXPECT_TRUE(TemplateCodesCoverRows(t.ImageData[size_t(k)], t.Width, t.Height))
                << i << " image " << k;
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

// Every level gives a piece count in range, no fewer pieces than the level
// below, and keeps the picture's shape: the board's aspect differs from the
// picture's by at most 3%.
TEST(TemplateGeneratorTest, ShippedLibraryFitsCommonPicturesAtEveryLevel) {
    TQXJigsawPieceCollection& lib = ShippedLibrary();
    StandardFunc().SetSeed(11);
    // 4:3, 3:2, 16:10, 16:9, 5:4 and 1:1, small and large, each also upright.
    const std::pair<int, int> pictures[] = {{640, 480},   {800, 600},  {1024, 768},  {1600, 1200},
                                            {720, 480},   {1200, 800}, {1500, 1000}, {1280, 800},
                                            {1920, 1200}, {854, 480},  {1280, 720},  {1920, 1080},
                                            {1280, 1024}, {600, 600},  {1024, 1024}, {1080, 1080}};
    for (auto [across, down] : pictures)
        for (bool upright : {false, true}) {
            if (upright && across == down) continue;
            const int w = upright ? down : across, h = upright ? across : down;
            lib.SourcePicture.SetSize(w, h);
            int fewer = 0; // pieces of the level below: no level gives fewer
            for (int level = 0; level <= 5; ++level) {
                lib.Difficulty = uint8_t(level);
                lib.FitPicture();
                const int n = lib.Columns() * lib.Rows();
                const TPieceCountRange range = FitRange(level);
                EXPECT_GE(n, std::max(range.Min, 9)) << w << "x" << h << " level " << level;
                EXPECT_LE(n, level == 5 ? 400 : range.Max) << w << "x" << h << " level " << level;
                EXPECT_GE(n, fewer) << w << "x" << h << " level " << level;
                fewer = n;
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
                if ((right ? p.RightTemplate : p.LeftTemplate) < 0 ||
                    (bottom ? p.BottomTemplate : p.TopTemplate) < 0)
                    continue; // a border draws its own lines
                for (int dy = 0; dy < side; ++dy)
                    for (int dx = 0; dx < side; ++dx) {
                        const int x = right ? cR - 1 - dx : cL + dx, y = bottom ? cB - 1 - dy : cT + dy;
                        const TColor32 c = p.Bitmap.Pixel(x, y);
                        const unsigned r = (c >> 16) & 0xFF, b = c & 0xFF;
                        if ((c >> 24) != 255 || r < lowest(0x6A) || r > highest(0x6A) || b < lowest(0x76) ||
                            b > highest(0x76)) {
                            if (++bad <= 5)
                                ADD_FAILURE()
                                    << "grid " << int(size.Width) << "x" << int(size.Height) << " corner "
                                    << corner << " at " << x << "," << y << ": " << std::hex << c;
                        }
                    }
            }
        }
        EXPECT_EQ(bad, 0) << "grid " << int(size.Width) << "x" << int(size.Height);
    }
    lib.ShadeLevel = 0;
}

namespace {

// A template's image 0 drawn on flat grey at shade 0, and its knob: the
// pixels on the other side of the cut than a straight cut would put them,
// away from the slight waviness of the cut itself.
struct TDrawnKnob {
    TDrawnKnob(const TQXJigsawPieceCollection& lib, const TQXPieceTemplate& t)
        : Width(t.Width), Height(t.Height), Vertical(t.Vertical), Image(t.Width, t.Height),
          Knob(size_t(t.Width) * t.Height) {
        Image.Clear(kGrey);
        lib.DrawEdgeTemplate(t, 0, 0, 0, Image);
        Half = (Vertical ? Width : Height) / 2;
        Length = Vertical ? Height : Width;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const int across = Vertical ? x : y, along = Vertical ? y : x;
                if (std::abs(across - Half) < 4) continue;
                // Image 0 is the piece below (horizontal) or left (vertical) of the cut.
                const bool straight = Vertical ? across < Half : across >= Half;
                const bool inPiece = (Image.Pixel(x, y) >> 24) == 255;
                if (inPiece == straight) continue;
                Knob[size_t(y) * Width + x] = true;
                Side += across < Half ? -1 : 1;
                ++Area;
                AlongSum += along + 0.5;
            }
    }
    bool IsKnob(int x, int y) const {
        return x >= 0 && y >= 0 && x < Width && y < Height && Knob[size_t(y) * Width + x];
    }
    // Template pixel (x, y) at a grid corner (x right, y down), the edge
    // starting or ending there.
    std::pair<int, int> AtCorner(int x, int y, bool atEnd) const {
        const int along = (Vertical ? y : x) - (atEnd ? Length : 0), across = (Vertical ? x : y) - Half;
        return Vertical ? std::pair{across, along} : std::pair{along, across};
    }

    static constexpr TColor32 kGrey = 0xFF808080u;
    int Width, Height, Half = 0, Length = 0;
    bool Vertical;
    TBitmap32 Image;
    std::vector<bool> Knob;
    int Side = 0, Area = 0;
    double AlongSum = 0;
};

std::vector<TDrawnKnob> DrawnKnobs(const TQXJigsawPieceCollection& lib, size_t grid, bool vertical) {
    std::vector<TDrawnKnob> knobs;
    for (int i = 0; i < lib.TemplateCount(); ++i)
        if (lib.Template(i).GridIndex == grid && lib.Template(i).Vertical == vertical)
            knobs.emplace_back(lib, lib.Template(i));
    return knobs;
}

} // namespace

// Pixels of a knob (or only its rim) placed around a grid corner.
std::vector<std::pair<int, int>> PlacedKnob(const TDrawnKnob& k, bool atEnd, bool rimOnly, int dx = 0,
                                            int dy = 0) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < k.Height; ++y)
        for (int x = 0; x < k.Width; ++x) {
            if (!k.IsKnob(x, y)) continue;
            if (rimOnly && k.IsKnob(x - 1, y) && k.IsKnob(x + 1, y) && k.IsKnob(x, y - 1) &&
                k.IsKnob(x, y + 1))
                continue;
            const auto [cx, cy] = k.AtCorner(x, y, atEnd);
            out.emplace_back(cx + dx, cy + dy);
        }
    return out;
}

// Whether two placed knobs come within 4 pixel centres of each other: room
// for both outlines and a pixel between them.
class TNearTest {
public:
    explicit TNearTest(int span) : FSpan(span), FField(size_t(4 * span) * size_t(4 * span)) {}
    bool Near(const std::vector<std::pair<int, int>>& knob, const std::vector<std::pair<int, int>>& rim) {
        ++FStamp;
        for (auto [x, y] : knob)
            At(x, y) = FStamp;
        for (auto [x, y] : rim)
            for (int dy = -kApart + 1; dy < kApart; ++dy)
                for (int dx = -kApart + 1; dx < kApart; ++dx)
                    if (dx * dx + dy * dy < kApart * kApart && At(x + dx, y + dy) == FStamp) return true;
        return false;
    }

private:
    static constexpr int kApart = 4;
    int& At(int x, int y) {
        return FField[size_t(y + 2 * FSpan) * size_t(4 * FSpan) + size_t(x + 2 * FSpan)];
    }
    int FSpan, FStamp = 0;
    std::vector<int> FField;
};

// Any horizontal and any vertical knob of a grid size can meet at a corner,
// in any of its four cells, and any two knobs of one orientation face each
// other across a cell: they must keep clear of each other there.
TEST(TemplateGeneratorTest, NeighbouringKnobsNeverTouch) {
    const TQXJigsawPieceCollection& lib = ShippedLibrary();
    for (size_t g = 0; g < lib.GridSizes.size(); ++g) {
        const TGridSize grid = lib.GridSizes[g];
        const std::vector<TDrawnKnob> hs = DrawnKnobs(lib, g, false), vs = DrawnKnobs(lib, g, true);
        TNearTest test(2 * std::max(grid.Width, grid.Height));
        int touching = 0;
        const auto report = [&](bool near, const char* what, size_t a, size_t b) {
            if (near && ++touching <= 3)
                ADD_FAILURE() << "grid " << int(grid.Width) << "x" << int(grid.Height) << ": " << what << " "
                              << a << " and " << b;
        };
        for (size_t a = 0; a < hs.size(); ++a)
            for (size_t b = 0; b < vs.size(); ++b)
                for (int corner = 0; corner < 4; ++corner)
                    report(
                        test.Near(PlacedKnob(vs[b], corner & 2, false), PlacedKnob(hs[a], corner & 1, true)),
                        "horizontal and vertical", a, b);
        for (size_t a = 0; a < hs.size(); ++a)
            for (size_t b = 0; b < hs.size(); ++b)
                report(test.Near(PlacedKnob(hs[b], false, false, 0, grid.Height),
                                 PlacedKnob(hs[a], false, true)),
                       "horizontal above and below", a, b);
        for (size_t a = 0; a < vs.size(); ++a)
            for (size_t b = 0; b < vs.size(); ++b)
                report(
                    test.Near(PlacedKnob(vs[b], false, false, grid.Width, 0), PlacedKnob(vs[a], false, true)),
                    "vertical left and right", a, b);
        EXPECT_EQ(touching, 0) << "grid " << int(grid.Width) << "x" << int(grid.Height);
    }
}

// Knobs as varied as a hand-cut puzzle's: heads of clearly different sizes,
// necks at different places, tabs and holes not following the index.
TEST(TemplateGeneratorTest, KnobsVaryLikeAHandCutPuzzle) {
    const TQXJigsawPieceCollection& lib = ShippedLibrary();
    double minArea = 1e9, maxArea = 0, minAlong = 1, maxAlong = 0;
    int knobs = 0, followingParity = 0;
    for (size_t g = 0; g < lib.GridSizes.size(); ++g)
        for (bool vertical : {false, true}) {
            const std::vector<TDrawnKnob> group = DrawnKnobs(lib, g, vertical);
            for (size_t i = 0; i < group.size(); ++i) {
                const TDrawnKnob& k = group[i];
                ASSERT_GT(k.Area, 0);
                ++knobs;
                followingParity += (k.Side > 0) == (i % 2 == 0);
                if (k.Length < 60) continue; // small cells keep a minimum head
                const double area = double(k.Area) / (double(k.Length) * k.Length);
                minArea = std::min(minArea, area);
                maxArea = std::max(maxArea, area);
                const double along = k.AlongSum / k.Area / k.Length;
                minAlong = std::min(minAlong, along);
                maxAlong = std::max(maxAlong, along);
            }
        }
    EXPECT_GE(maxArea / minArea, 2.0) << "head sizes";
    EXPECT_GE(maxAlong - minAlong, 0.25) << "knob positions along the edge";
    EXPECT_GE(followingParity, knobs * 3 / 10) << "tabs and holes follow the index";
    EXPECT_LE(followingParity, knobs * 7 / 10) << "tabs and holes follow the index";
}

// The outline of a knob's curve is drawn with the coverage of each pixel:
// the pixels just inside the cut are darkened by how much of the outline
// they hold, not all alike, which would show as a staircase.
TEST(TemplateGeneratorTest, KnobOutlinesAreAntialiased) {
    const TQXJigsawPieceCollection& lib = ShippedLibrary();
    const TColor32 fullOutline = 0xFF000000u | 0x010101u * ((0x80u * (256 - 176) + 128) >> 8);
    int rim = 0, partial = 0;
    for (size_t g = 0; g < lib.GridSizes.size(); ++g) {
        if (std::min(lib.GridSizes[g].Width, lib.GridSizes[g].Height) < 80) continue;
        for (bool vertical : {false, true})
            for (const TDrawnKnob& k : DrawnKnobs(lib, g, vertical))
                for (int y = 1; y + 1 < k.Height; ++y)
                    for (int x = 1; x + 1 < k.Width; ++x) {
                        const int across = vertical ? x : y;
                        if (std::abs(across - k.Half) < 4) continue;
                        const auto opaque = [&](int px, int py) {
                            return (k.Image.Pixel(px, py) >> 24) == 255;
                        };
                        if (!opaque(x, y) ||
                            (opaque(x - 1, y) && opaque(x + 1, y) && opaque(x, y - 1) && opaque(x, y + 1)))
                            continue;
                        ++rim;
                        partial += k.Image.Pixel(x, y) != fullOutline;
                    }
    }
    ASSERT_GT(rim, 1000);
    EXPECT_GE(double(partial) / rim, 0.3);
}

namespace {

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

} // namespace

// The rasteriser is tuned for speed; its output must not move by a single
// byte, since the shipped library and every photo cut from a seed depend on
// it. The checksums were taken from the straightforward rasteriser (every
// sample of every pixel near the cut evaluated from the knob's field) before
// it was made faster.
TEST(TemplateGeneratorTest, OutputIsPinnedByteForByte) {
    TQXJigsawPieceCollection shipped;
    GenerateTemplateLibrary(shipped, TTemplateGeneratorOptions{});
    EXPECT_EQ(Fnv1a(Serialised(shipped)), 0x23d4207844e71327ull) << std::hex << Fnv1a(Serialised(shipped));

    // Photo cuts: one grid size per cut, small to large cells, oblong both ways.
    const std::pair<TGridSize, uint64_t> cuts[] = {{{24, 30}, 0xf736af82284c7072ull},
                                                   {{61, 45}, 0x5d56044bfcac4c8eull},
                                                   {{157, 157}, 0xaa83c4592412755full},
                                                   {{230, 180}, 0xf23f499254b3661aull}};
    // rasterised on a pool or not, the same bytes
    TWorkerPool pool(4);
    for (const auto& [grid, sum] : cuts)
        for (TWorkerPool* with : {(TWorkerPool*)nullptr, &pool}) {
            TTemplateGeneratorOptions options;
            options.Seed = 12345;
            options.GridSizes = {grid};
            options.TemplatesPerOrientationLarge = options.TemplatesPerOrientation;
            options.Pool = with;
            TQXJigsawPieceCollection c;
            GenerateTemplateLibrary(c, options);
            EXPECT_EQ(Fnv1a(Serialised(c)), sum)
                << int(grid.Width) << "x" << int(grid.Height) << " " << std::hex << Fnv1a(Serialised(c));
        }
}

// Knob planning is tuned for speed too, and a photo puzzle's save names only
// its seed: every seed must go on giving the same knobs. The checksums were
// taken before the planning was made faster, at the photo cut's 32 templates
// per orientation, on the small cells where most knobs use every attempt.
TEST(TemplateGeneratorTest, PhotoCutPlanningIsPinnedByteForByte) {
    struct TCase {
        TGridSize Grid;
        uint64_t Seed, Sum;
    };
    const TCase cases[] = {
        {{24, 24}, 1, 0x5565ec1bab74a653ull},
        {{24, 24}, 12345, 0x50f1386f18bb5a87ull},
        {{24, 24}, 0x9e3779b97f4a7c15ull, 0x2777bd63fb949154ull},
        {{34, 34}, 7, 0xa94b98f02764b92full},
        {{34, 34}, 12345, 0x42b20d5a5f917a35ull},
        {{24, 30}, 99, 0xd0969b4a58982dacull},
        {{31, 24}, 4242, 0xcb7ed2d395cc3746ull},
        {{61, 45}, 5, 0xa4cb2da432de9437ull},
    };
    TWorkerPool pool(4);
    for (const TCase& k : cases) {
        TTemplateGeneratorOptions options;
        options.Seed = k.Seed;
        options.GridSizes = {k.Grid};
        options.TemplatesPerOrientation = options.TemplatesPerOrientationLarge = 32;
        options.Pool = &pool;
        TQXJigsawPieceCollection c;
        GenerateTemplateLibrary(c, options);
        EXPECT_EQ(Fnv1a(Serialised(c)), k.Sum) << int(k.Grid.Width) << "x" << int(k.Grid.Height) << " seed "
                                               << k.Seed << ": 0x" << std::hex << Fnv1a(Serialised(c));
    }
}
