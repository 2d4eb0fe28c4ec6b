// The kept tiles of resting pieces: what they show is, bit for bit, the
// draws blended one by one over the buffer's pixels, through changed draws,
// pans and other backgrounds; and only the tiles a change touches are drawn
// again.
#include "jigsaw/BoardTiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kTile = 16, kW = 64, kH = 48;

// A W x H square of Colour at Alpha with its top-left 3x3 corner cut away.
TScaledImage Square(int W, int H, TColor32 Colour, uint8_t Alpha) {
    TScaledImage s;
    s.Bitmap.SetSize(W, H);
    s.Bitmap.Clear((TColor32(Alpha) << 24) | (Colour & 0xFFFFFF));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            s.Bitmap.SetPixel(x, y, 0);
    FindRowSpans(s);
    return s;
}

TColor32 Flat(int, int) {
    return Color32(70, 72, 74);
}
TColor32 Stripes(int X, int Y) {
    return Color32(uint8_t(X * 7), uint8_t(Y * 5), uint8_t((X ^ Y) * 3), uint8_t(255 - X));
}

struct TTilesCase {
    TCombineMode Mode;
    TColor32 (*Background)(int X, int Y);
};

class BoardTilesTest : public ::testing::TestWithParam<TTilesCase> {
protected:
    std::vector<TScaledImage> Images{
        Square(12, 9, Color32(200, 40, 40), 255), Square(20, 14, Color32(40, 200, 40), 160),
        Square(7, 30, Color32(40, 40, 200), 255), Square(33, 5, Color32(220, 220, 0), 90)};
    std::vector<TTileDraw> Draws;
    TBoardTiles Tiles{kTile};
    const TBoardTiles::TKey Key{1, 2};
    std::function<TColor32(int, int)> Background = GetParam().Background;
    TPoint Offset{0, 0}; // zoomed pixel p at buffer pixel p + Offset

    void SetUp() override {
        Draw(0, 5, 4);
        Draw(1, 10, 10);  // over the first, across four tiles
        Draw(2, 40, 2);   // down three tile rows
        Draw(3, -10, 40); // partly off the buffer
        Draw(0, 50, 30);
    }
    void Draw(int Image, int X, int Y) {
        const TScaledImage& i = Images[size_t(Image)];
        Draws.push_back(
            TTileDraw{Image, 0, TRect{X, Y, X + i.Bitmap.Width(), Y + i.Bitmap.Height()}, Image, 0});
    }
    TBitmap32 Under() const {
        TBitmap32 b(kW, kH);
        b.CombineMode = GetParam().Mode;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                b.SetPixel(x, y, Background(x, y));
        return b;
    }
    // The draws one by one over the background.
    TBitmap32 Plain() const {
        TBitmap32 b = Under();
        for (const TTileDraw& d : Draws)
            BlendSpans(Images[size_t(d.Cell)], b, d.At.Left + Offset.X, d.At.Top + Offset.Y, 255);
        return b;
    }
    // A paint of Part of the buffer through the tiles; false when it drew
    // the pieces plainly.
    bool Paint(TBitmap32& Out, const TRect& Part = TRect{0, 0, kW, kH}) {
        Out = Under();
        bool tiled = Tiles.Begin(Key, Part, Offset, TPoint{-Offset.X, -Offset.Y});
        if (tiled) {
            for (const TTileDraw& d : Draws)
                Tiles.Add(d);
            tiled = Tiles.Show(Out, [this](const TTileDraw& d) { return &Images[size_t(d.Cell)]; });
        }
        if (!tiled) Out = Plain();
        return tiled;
    }
    // Paints, expects the plain pixels and the tiles used (none when
    // Plainly), and gives the tiles drawn for it.
    uint64_t PaintAndCompare(const std::string& Step, bool Plainly = false) {
        const uint64_t before = Tiles.Drawn();
        TBitmap32 shown;
        EXPECT_EQ(Paint(shown), !Plainly) << Step;
        const TBitmap32 plain = Plain();
        int differing = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                differing += shown.Pixel(x, y) != plain.Pixel(x, y);
        EXPECT_EQ(differing, 0) << Step;
        return Tiles.Drawn() - before;
    }
    // The tiles a zoomed rectangle touches, as (column, row).
    using TTileSet = std::set<std::pair<int, int>>;
    static TTileSet TilesOf(const TRect& R) {
        std::set<std::pair<int, int>> out;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                out.emplace(int(std::floor(x / double(kTile))), int(std::floor(y / double(kTile))));
        return out;
    }
};

TEST_P(BoardTilesTest, ShowTheDrawsBlendedOneByOneAndDrawAgainOnlyWhatAChangeTouches) {
    TBitmap32 first;
    EXPECT_FALSE(Paint(first)) << "a key's first paint draws plainly";
    EXPECT_EQ(Tiles.Count(), 0u);
    EXPECT_EQ(PaintAndCompare("made"), uint64_t((kW / kTile) * (kH / kTile)));
    EXPECT_EQ(PaintAndCompare("steady"), 0u);

    // a draw moved: the tiles of its old and new place
    const TRect from = Draws[1].At;
    Draws[1].At = TRect{from.Left + 23, from.Top + 17, from.Right + 23, from.Bottom + 17};
    TTileSet touched = TilesOf(from);
    for (const auto& t : TilesOf(Draws[1].At))
        touched.insert(t);
    EXPECT_EQ(PaintAndCompare("moved"), touched.size());

    // restacked, and another image of the same piece (a turn): only their tiles
    std::swap(Draws[0], Draws[4]);
    EXPECT_LE(PaintAndCompare("restacked"), TilesOf(Draws[0].At).size() + TilesOf(Draws[4].At).size());
    Draws[2].Image = 99;
    EXPECT_EQ(PaintAndCompare("new image"), TilesOf(Draws[2].At).size());
    Draws.erase(Draws.begin() + 3);
    EXPECT_GT(PaintAndCompare("taken away"), 0u);
}

TEST_P(BoardTilesTest, APanShowsTheSameDrawsMovedAlong) {
    TBitmap32 first;
    Paint(first);
    PaintAndCompare("made");
    auto view = [this] { return TilesOf(TRect{-Offset.X, -Offset.Y, kW - Offset.X, kH - Offset.Y}); };
    const TTileSet before = view();
    Offset = TPoint{-21, 9};
    size_t fresh = 0;
    for (const auto& t : view())
        fresh += before.count(t) == 0;
    // Over one colour only the tiles new to the view are drawn, the others
    // are kept. Over more, each paint of a pan draws the pieces, and the
    // tiles are taken again once the view stays.
    const bool flat = GetParam().Background == Flat;
    const uint64_t panned = PaintAndCompare("panned", !flat);
    Offset = TPoint{-3, -40};
    PaintAndCompare("panned again", !flat);
    PaintAndCompare("stayed");
    Offset = TPoint{-21, 9};
    const uint64_t back = PaintAndCompare("panned back", !flat);
    PaintAndCompare("stayed again");
    if (flat) {
        EXPECT_EQ(panned, fresh);
        EXPECT_EQ(back, 0u);
    }
}

TEST_P(BoardTilesTest, AnotherBackgroundIsTakenAgainAndANewKeyDropsTheTiles) {
    TBitmap32 first;
    Paint(first);
    PaintAndCompare("made");
    const auto original = GetParam().Background;
    Background = original == Flat ? Stripes : Flat;
    PaintAndCompare("another background");
    Background = original;
    PaintAndCompare("the first again");
    // under the first draw, inside its tile
    Background = [original](int X, int Y) { return X == 10 && Y == 8 ? Color32(1, 2, 3) : original(X, Y); };
    EXPECT_EQ(PaintAndCompare("one pixel of it changed"), 1u);

    EXPECT_FALSE(Tiles.Begin({1, 3}, TRect{0, 0, kW, kH}, Offset, Offset));
    EXPECT_EQ(Tiles.Count(), 0u);
    EXPECT_EQ(Tiles.Bytes(), 0u);
}

TEST_P(BoardTilesTest, ASmallPaintOverATileToBeDrawnAgainDrawsItselfAndLeavesItForALargerPaint) {
    TBitmap32 shown;
    Paint(shown);
    PaintAndCompare("made");
    // (10, 10) moved by a few pixels: a move's part of the buffer, then all of it
    Draws[1].At =
        TRect{Draws[1].At.Left + 3, Draws[1].At.Top + 2, Draws[1].At.Right + 3, Draws[1].At.Bottom + 2};
    const uint64_t drawn = Tiles.Drawn();
    EXPECT_FALSE(Paint(shown, TRect{12, 12, 18, 18}));
    EXPECT_EQ(Tiles.Drawn(), drawn);
    EXPECT_EQ(PaintAndCompare("all"), TilesOf(Draws[1].At).size());
    // a part as large as the tiles it needs uses them
    Draws[1].At = TRect{Draws[1].At.Left + 1, Draws[1].At.Top, Draws[1].At.Right + 1, Draws[1].At.Bottom};
    EXPECT_TRUE(Paint(shown, TRect{8, 8, 40, 32}));
}

INSTANTIATE_TEST_SUITE_P(Modes, BoardTilesTest,
                         ::testing::Values(TTilesCase{TCombineMode::cmBlend, Flat},
                                           TTilesCase{TCombineMode::cmBlend, Stripes},
                                           TTilesCase{TCombineMode::cmMerge, Stripes}),
                         [](const ::testing::TestParamInfo<TTilesCase>& Info) {
                             return std::string(Info.param.Mode == TCombineMode::cmMerge ? "Merge"
                                                                                         : "Blend") +
                                    (Info.param.Background == Flat ? "OverOneColour" : "OverStripes");
                         });

} // namespace
