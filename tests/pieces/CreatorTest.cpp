/*
 * Tests the piece template library and the run codes that its edge images are made of. A library
 * is stored as a length and one zlib block; loading replaces the whole collection, and a failed
 * load leaves the old one in place. The shade table gets its own test because its rounding is
 * exact to the last unit. The edge tests draw small templates onto a grey target and compare
 * pixels, once with shaded and once with solid edges, then check how short or absent images are
 * handled.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/uQXFunc.h"
#include "pieces/uQXJigsawCreator.h"
#include "platform/Streams.h"

namespace {

TQXPieceTemplate MakeTemplate(uint16_t w, uint16_t h, bool vertical, uint16_t grid,
                              std::vector<uint8_t> image0, std::vector<uint8_t> image1 = {}) {
    TQXPieceTemplate t;
    t.Width = w;
    t.Height = h;
    t.Vertical = vertical;
    t.GridIndex = grid;
    t.ImageData[0] = std::move(image0);
    t.ImageData[1] = std::move(image1);
    // The sizes are stored apart from the data and must agree with it. They are taken from the
    // template's own vectors, because the parameters have been moved from by now.
    t.ImageSize[0] = int32_t(t.ImageData[0].size());
    t.ImageSize[1] = int32_t(t.ImageData[1].size());
    return t;
}

// i32 length and the zlib block of a payload.
std::vector<uint8_t> LibraryBytes(const std::vector<uint8_t>& payload) {
    // compressBound gives the worst case; compress2 then sets n to the real size, and the buffer
    // is cut to it. The leading length counts the compressed bytes only, not itself.
    uLongf n = compressBound(uLong(payload.size()));
    std::vector<uint8_t> out(4 + n);
    compress2(out.data() + 4, &n, payload.data(), uLong(payload.size()), 6);
    out.resize(4 + n);
    const int32_t len = int32_t(n);
    std::memcpy(out.data(), &len, 4);
    return out;
}

constexpr TColor32 kGrey = 0xFF808080u;

// Forces full alpha, so the expected colours do not depend on the alpha that BlendReg returns.
TColor32 Opaque(TColor32 c) {
    return c | 0xFF000000u;
}

} // namespace

TEST(TemplateLibraryTest, SavedLibraryLoadsBackAndReplacesTheOldOne) {
    TQXJigsawPieceCollection a;
    a.GridSizes = {{32, 30}, {64, 64}};
    a.Templates.push_back(MakeTemplate(32, 12, false, 0, {32, 0, 32, 0}, {1, 2, 3}));
    // An empty image 0 beside a filled image 1 checks that a zero length keeps the images in their
    // places.
    a.Templates.push_back(MakeTemplate(14, 30, true, 1, {}, {7}));
    TMemoryStream s;
    a.SaveToStream(s);
    s.SetPosition(0);

    TQXJigsawPieceCollection b;
    b.GridSizes = {{9, 9}, {8, 8}, {7, 7}};
    b.Templates.push_back(MakeTemplate(1, 1, true, 2, {1}));
    b.LoadFromStream(s);
    EXPECT_EQ(s.Position(), s.Size());
    ASSERT_EQ(b.GridSizes, a.GridSizes);
    ASSERT_EQ(b.TemplateCount(), 2);
    // Width sits in the low byte and height in the next: 32 + 30 x 256 = 7712.
    EXPECT_EQ(b.GridSize(0), 32 | (30 << 8));
    for (int i = 0; i < 2; ++i) {
        const auto &x = a.Template(i), &y = b.Template(i);
        EXPECT_EQ(y.Width, x.Width);
        EXPECT_EQ(y.Height, x.Height);
        EXPECT_EQ(y.Vertical, x.Vertical);
        EXPECT_EQ(y.GridIndex, x.GridIndex);
        EXPECT_EQ(y.ImageData, x.ImageData);
        EXPECT_EQ(y.ImageSize, x.ImageSize);
    }
}

TEST(TemplateLibraryTest, SubsetRenumbersGridIndicesInListOrder) {
    TQXJigsawPieceCollection a;
    a.GridSizes = {{10, 10}, {20, 20}, {30, 30}};
    a.Templates = {MakeTemplate(10, 4, false, 0, {1}), MakeTemplate(30, 4, false, 2, {2}),
                   MakeTemplate(4, 20, true, 1, {3}), MakeTemplate(4, 30, true, 2, {4})};
    TMemoryStream s;
    // Grid 2 becomes 0 and grid 0 becomes 1. Templates are written grid by grid in that order,
    // giving images 2, 4 and 1, and the template of grid 1, which is not listed, is left out.
    a.SaveToStream(s, {2, 0});
    s.SetPosition(0);
    TQXJigsawPieceCollection b;
    b.LoadFromStream(s);
    ASSERT_EQ(b.GridSizes, (std::vector<TGridSize>{{30, 30}, {10, 10}}));
    ASSERT_EQ(b.TemplateCount(), 3);
    EXPECT_EQ(b.Template(0).ImageData[0], std::vector<uint8_t>{2});
    EXPECT_EQ(b.Template(0).GridIndex, 0);
    EXPECT_EQ(b.Template(1).ImageData[0], std::vector<uint8_t>{4});
    EXPECT_TRUE(b.Template(1).Vertical);
    EXPECT_EQ(b.Template(2).GridIndex, 1);
}

TEST(TemplateLibraryTest, BadLibrariesFailAndKeepWhatWasHeld) {
    const std::vector<uint8_t> goodPayload = {1, 32, 32, 1, 0, 32, 4, 2, 0, 7, 7, 0, 0, 0x80};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool readError; // else a template error
    };
    // Writes any length in front of any bytes, so the two can disagree or the block can be
    // something other than zlib data.
    const auto withLength = [](int32_t len, const std::vector<uint8_t>& rest) {
        std::vector<uint8_t> out(4);
        std::memcpy(out.data(), &len, 4);
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    };
    // The length was stored before the cut, so the stream ends three bytes early. That is a read
    // error, while a complete block that does not unpack is a template error.
    std::vector<uint8_t> shortBlock = LibraryBytes(goodPayload);
    shortBlock.resize(shortBlock.size() - 3);
    std::vector<uint8_t> longImage = goodPayload;
    longImage[7] = 200; // image 0 longer than the payload
    const Case cases[] = {
        {"block shorter than its length", shortBlock, true},
        {"not zlib", withLength(4, {'j', 'u', 'n', 'k'}), false},
        {"image past the end", LibraryBytes(longImage), true},
        {"grid sizes past the end", LibraryBytes({3, 1, 1}), true},
        {"negative length", withLength(-5, {}), true},
    };
    for (const auto& c : cases) {
        // The collection starts with one grid size and one template. Both must survive, so a load
        // may not change the members until the whole library has been read.
        TMemoryStream stream(c.bytes);
        TQXJigsawPieceCollection coll;
        coll.GridSizes = {{5, 6}};
        coll.Templates.push_back(MakeTemplate(5, 2, false, 0, {5, 0, 5, 0}));
        if (c.readError)
            EXPECT_THROW(coll.LoadFromStream(stream), EReadError) << c.name;
        else
            EXPECT_THROW(coll.LoadFromStream(stream), EPieceTemplateError) << c.name;
        EXPECT_EQ(coll.GridSizes.size(), 1u) << c.name;
        EXPECT_EQ(coll.TemplateCount(), 1) << c.name;
    }
    // The undamaged payload loads, which shows that the failures above come from the changes made
    // to it.
    TMemoryStream good(LibraryBytes(goodPayload));
    TQXJigsawPieceCollection coll;
    coll.LoadFromStream(good);
    EXPECT_EQ(coll.Template(0).ImageData[0], (std::vector<uint8_t>{7, 7}));
    EXPECT_TRUE(coll.Template(0).Vertical);
}

TEST(ShadeTest, TableIsComputedInExtendedPrecision) {
    TQXJigsawPieceCollection c;
    for (int d = 0; d < 256; ++d)
        EXPECT_EQ(c.ShadeTable()[size_t(d)], d);
    EXPECT_EQ(c.OutlineAlpha(), 176);
    // The level is assigned directly with no call to rebuild anything, so the table and the
    // outline alpha must follow the current value.
    c.ShadeLevel = 7;
    EXPECT_EQ(c.OutlineAlpha(), 57);
    // (1 - 0.7) x d: double arithmetic gives one less at these intensities.
    EXPECT_EQ(c.ShadeTable()[5], 2);
    // The exact products at level 7 are ties, and the even neighbour is expected: 1.5 gives 2, 7.5
    // gives 8, 73.5 gives 74, but 76.5 gives 76. Rounding halves up would break the last one.
    EXPECT_EQ(c.ShadeTable()[25], 8);
    EXPECT_EQ(c.ShadeTable()[245], 74);
    EXPECT_EQ(c.ShadeTable()[255], 76);
    c.ShadeLevel = 3;
    EXPECT_EQ(c.ShadeTable()[45], 32);
    EXPECT_EQ(c.ShadeTable()[165], 116);
}

// The target is two pixels wider than the template, so a run that writes past the template's edge
// shows up in the expected row.
struct EdgeCase {
    const char* name;
    std::vector<uint8_t> code;           // one row of a 4-pixel-wide template
    std::vector<TColor32> normal, solid; // expected row of a 6-pixel target
};

class EdgeCodeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeCodeTest, AppliesOneRow) {
    const EdgeCase& c = GetParam();
    for (bool solid : {false, true}) {
        TQXJigsawPieceCollection coll;
        coll.SolidEdges = solid;
        coll.EdgeColor = 0x00112233; // BGR: red 0x33, green 0x22, blue 0x11
        TBitmap32 target(6, 1);
        target.Clear(kGrey);
        coll.DrawEdgeTemplate(MakeTemplate(4, 1, false, 0, c.code), 0, 0, 0, target);
        const auto& expected = solid ? c.solid : c.normal;
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.Pixel(x, 0), expected[size_t(x)])
                << c.name << (solid ? " solid" : "") << " x=" << x;
    }
}

namespace {
const TColor32 G = kGrey;
// These use the library's own BlendReg, so the cases check which alpha is applied to which pixel,
// not the blending arithmetic. 176 is the outline alpha at the default shade level.
const TColor32 kDark200 = Opaque(BlendReg(Color32(0, 0, 0, 200), kGrey));
const TColor32 kLight100 = Opaque(BlendReg(Color32(255, 255, 255, 100), kGrey));
const TColor32 kOutline = Opaque(BlendReg(Color32(0, 0, 0, 176), kGrey));
const TColor32 kSolid = 0xFF332211u;
} // namespace

// A row is a list of runs. 192 + n clears; 128 + n darkens and 64 + n lightens, followed by n
// alphas; n followed by 0 keeps n pixels. So 130, 200, 0 darkens two pixels with alphas 200 and 0,
// and 66, 100, 255 lightens the next two. With solid edges the shading runs leave the picture
// alone, and an outline run of 2 paints three pixels.
INSTANTIATE_TEST_SUITE_P(
    Codes, EdgeCodeTest,
    ::testing::Values(
        // n + 1 pixels cleared, the cursor moves n: the last pixel lies past the template
        EdgeCase{"transparent to the end", {196}, {0, 0, 0, 0, 0, G}, {0, 0, 0, 0, 0, G}},
        // the extra cleared pixel stays cleared under a following keep run
        EdgeCase{"transparent then keep", {194, 2, 0}, {0, 0, 0, G, G, G}, {0, 0, 0, G, G, G}},
        EdgeCase{"dark and light",
                 {130, 200, 0, 66, 100, 255},
                 {kDark200, Opaque(G), kLight100, 0xFFFFFFFFu, G, G},
                 {G, G, G, G, G, G}},
        EdgeCase{"outline",
                 {1, 0, 2, 208, 1, 0},
                 {G, kOutline, kOutline, G, G, G},
                 {G, kSolid, kSolid, kSolid, G, G}},
        EdgeCase{"edge run",
                 {2, 209, 10, 255, 2, 0},
                 {Color32(0, 0, 0, 42), 0xFF000000u, G, G, G, G},
                 {0, 0, G, G, G, G}},
        // an unknown second byte: only the count is consumed
        EdgeCase{"stray count", {3, 7, 4, 0}, {G, G, G, G, G, G}, {G, G, G, G, G, G}}));

TEST(EdgeCodeTest, RowsBelowTheTargetAreSkippedAndShortImagesReported) {
    TQXJigsawPieceCollection coll;
    TBitmap32 target(4, 2);
    // The image has codes for two rows only, so reading the third would throw.
    target.Clear(kGrey);
    // Three rows drawn at y = 0 into a 2-row target: the third is never read.
    coll.DrawEdgeTemplate(MakeTemplate(4, 3, false, 0, {196, 196}), 0, 0, 0, target);
    EXPECT_EQ(target.Pixel(3, 1), 0u);

    std::vector<std::string> reports;
    // The handler gets the position text and the exception still follows, so a caller sees both.
    coll.OnTemplateError = [&](const std::string& text) { reports.push_back(text); };
    target.SetSize(8, 8);
    target.Clear(kGrey);
    // Rows of 4 pixels: the second row stops after 2.
    EXPECT_THROW(coll.DrawEdgeTemplate(MakeTemplate(4, 3, false, 0, {4, 0, 2, 0}), 3, 2, 0, target),
                 EPieceTemplateError);
    ASSERT_EQ(reports.size(), 1u);
    // The 3 in the pixel index is the top, 2, plus row 1; the 8 is the target's width.
    EXPECT_EQ(reports[0], "3 2 2 1 29"); // X, Y, cursor, row, pixel index (3 x 8 + 3 + 2)

    // A dark run whose bytes run out is cut short, not read past.
    reports.clear();
    // 132 is 128 + 4 and needs four alphas, but only one follows.
    EXPECT_THROW(coll.DrawEdgeTemplate(MakeTemplate(4, 1, false, 0, {132, 255}), 0, 0, 0, target),
                 EPieceTemplateError);
    // Edges 2 and 3 use image 1; an absent image draws nothing.
    EXPECT_NO_THROW(coll.DrawEdgeTemplate(MakeTemplate(4, 1, false, 0, {132, 255}), 0, 0, 2, target));
}
