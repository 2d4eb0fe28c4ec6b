/*
 * Checks the geometry of the arranging aids on bare rectangles, with no board object behind them.
 * Each test builds a list of items, passes it to the edge ring, gather or scatter function, which
 * rewrites the boxes in place, and then checks the result. ExpectApart and ExpectInside hold the
 * two rules shared by the tests: no overlap and nothing off the board. The ring and scatter calls
 * also take the board's width and height as variables they may enlarge, so boxes are checked
 * against the size after the call.
 */
#include <gtest/gtest.h>

#include "jigsaw/BoardArrange.h"

namespace {

// The edge cells of a Cols x Rows grid as loose pieces of Side x Side lying
// at Pile (all on top of each other).
std::vector<TArrangeItem> EdgePieces(int Cols, int Rows, int Side, TPoint Pile) {
    std::vector<TArrangeItem> items;
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            // A corner collects two bits, and inner cells stay at 0 and are left out. An 8 x 6
            // grid gives 2 * 8 + 2 * 4 = 24 items.
            uint8_t sides = 0;
            if (r == 0) sides |= kSideTop;
            if (r == Rows - 1) sides |= kSideBottom;
            if (c == 0) sides |= kSideLeft;
            if (c == Cols - 1) sides |= kSideRight;
            if (sides) items.push_back({TRect{Pile.X, Pile.Y, Pile.X + Side, Pile.Y + Side}, false, sides});
        }
    return items;
}

void ExpectApart(const std::vector<TArrangeItem>& Items, const std::vector<TRect>& Others = {}) {
    for (size_t i = 0; i < Items.size(); ++i) {
        // Starting at i + 1 tests each pair once and keeps an item from being compared with
        // itself.
        for (size_t j = i + 1; j < Items.size(); ++j)
            EXPECT_TRUE(IntersectRect(Items[i].Box, Items[j].Box).IsEmpty()) << i << " and " << j;
        for (const TRect& o : Others)
            EXPECT_TRUE(IntersectRect(Items[i].Box, o).IsEmpty()) << i << " over something occupied";
    }
}

void ExpectInside(const std::vector<TArrangeItem>& Items, int W, int H) {
    for (const TArrangeItem& it : Items) {
        EXPECT_GE(it.Box.Left, 0);
        EXPECT_GE(it.Box.Top, 0);
        // Right and Bottom lie one past the box, so they may equal the board's size.
        EXPECT_LE(it.Box.Right, W);
        EXPECT_LE(it.Box.Bottom, H);
    }
}

} // namespace

TEST(BoardArrangeTest, EdgeRingPutsCornersInTheCornersAndSidesAlongTheirOwnSide) {
    struct TCase {
        const char* Name;
        int BoardW, BoardH;
        TRect Picture;
        bool Grows;
    };
    // side 30 + gap 4: slots of 34
    const TCase cases[] = {
        {"room around the picture", 700, 560, TRect{150, 120, 550, 440}, false},
        {"the picture fills the board", 400, 320, TRect{0, 0, 400, 320}, true},
        {"no room to the right and below", 500, 400, TRect{100, 100, 500, 400}, true},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        std::vector<TArrangeItem> items = EdgePieces(8, 6, 30, TPoint{200, 200});
        // Copies, because the call may enlarge them; the case's own values stay for the growth
        // check.
        int w = t.BoardW, h = t.BoardH;
        ArrangeEdgeRing(items, w, h, t.Picture);
        EXPECT_EQ(w > t.BoardW || h > t.BoardH, t.Grows);
        ExpectApart(items);
        ExpectInside(items, w, h);
        const int s = 34;
        for (const TArrangeItem& it : items) {
            const TRect& b = it.Box;
            const bool top = it.Sides & kSideTop, bottom = it.Sides & kSideBottom;
            const bool left = it.Sides & kSideLeft, right = it.Sides & kSideRight;
            // Two slots of 34 leave space for a second layer: the first starts above 34, the
            // second above 68.
            if (top) {
                EXPECT_LT(b.Top, s * 2);
            }
            if (bottom) {
                EXPECT_GT(b.Bottom, h - s * 2);
            }
            if (left && !top && !bottom) {
                EXPECT_LT(b.Left, s * 2);
            }
            if (right && !top && !bottom) {
                EXPECT_GT(b.Right, w - s * 2);
            }
            // corners in the corner slots
            if ((top || bottom) && (left || right)) {
                EXPECT_EQ(left ? b.Left < s : b.Right > w - s, true);
                EXPECT_EQ(top ? b.Top < s : b.Bottom > h - s, true);
            }
            // outside the picture below and to the right, and wherever the
            // room above and to the left allows a layer
            const bool roomAbove = t.Picture.Top >= s, roomLeft = t.Picture.Left >= s;
            // The picture stays put and coordinates start at 0, so a larger board adds room only
            // to the right and below. Pieces there must always clear the picture, while in the
            // second case, with no room above or left, top and left pieces may cover it.
            if ((bottom || right) || (top && roomAbove && !left) || (left && roomLeft && !top)) {
                EXPECT_TRUE(IntersectRect(b, t.Picture).IsEmpty())
                    << int(it.Sides) << " at " << b.Left << "," << b.Top;
            }
        }
    }
}

TEST(BoardArrangeTest, EdgeRingTakesMoreLayersOrALongerBoardForManyPieces) {
    // 60 x 40 pieces on a board with one slot of room on every side
    std::vector<TArrangeItem> items = EdgePieces(60, 40, 20, TPoint{0, 0});
    int w = 600, h = 400;
    const TRect picture{30, 30, 570, 370};
    ArrangeEdgeRing(items, w, h, picture);
    ExpectApart(items);
    // Slots are 20 + 4 = 24 here, so the 30 pixels above the picture hold one layer, not two.
    ExpectInside(items, w, h);
    // 58 top pieces in one row above the picture: the board is long enough
    EXPECT_GE(w, 60 * 24);
    for (const TArrangeItem& it : items)
        if ((it.Sides & kSideTop) && !(it.Sides & kSideLeft)) {
            EXPECT_LE(it.Box.Bottom, picture.Top);
        }
    // items without sides and groups stay where they are
    std::vector<TArrangeItem> others{{TRect{5, 5, 25, 25}, false, 0}, {TRect{7, 7, 90, 90}, true, kSideTop}};
    // The first item is passed over for having no side, the second for being a group although it
    // has one.
    int w2 = 300, h2 = 300;
    ArrangeEdgeRing(others, w2, h2, picture);
    EXPECT_EQ(others[0].Box, (TRect{5, 5, 25, 25}));
    EXPECT_EQ(others[1].Box, (TRect{7, 7, 90, 90}));
}

TEST(BoardArrangeTest, GatherPacksPiecesInASquareGridAndGroupsBelowAroundThePoint) {
    std::vector<TArrangeItem> items;
    // Heights alternate between 20 and 28, so the slot must come from the largest piece.
    for (int i = 0; i < 9; ++i)
        items.push_back({TRect{40 * i, 300, 40 * i + 28, 300 + 20 + i % 2 * 8}, false, 0});
    items.push_back({TRect{500, 10, 560, 50}, true, 0});
    items.push_back({TRect{600, 10, 700, 90}, true, 0});
    ArrangeGather(items, TPoint{400, 400}, 1000, 800);
    ExpectApart(items);
    ExpectInside(items, 1000, 800);
    // three columns of slots 28 + 4
    auto centre = [&](size_t i) {
        const TRect& b = items[i].Box;
        return TPoint{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
    };
    for (int i = 0; i < 9; ++i) {
        // Slots fill row by row: piece 5 is in column 2, row 1, so 64 right of and 32 below piece
        // 0.
        EXPECT_EQ(centre(size_t(i)).X - centre(0).X, 32 * (i % 3));
        EXPECT_NEAR(centre(size_t(i)).Y - centre(0).Y, 32 * (i / 3), 1);
    }
    // Relies on UnionRect ignoring the empty start; counted as a point, it would drag the left and
    // top edges to 0.
    TRect all{};
    for (const TArrangeItem& it : items)
        all = UnionRect(all, it.Box);
    EXPECT_NEAR((all.Left + all.Right) / 2, 400, 20);
    EXPECT_NEAR((all.Top + all.Bottom) / 2, 400, 20);
    EXPECT_EQ(items[10].Box.Width(), 100); // a group keeps its shape
    EXPECT_EQ(items[10].Box.Height(), 80);

    // near the board's edge the block stays on the board
    ArrangeGather(items, TPoint{0, 790}, 1000, 800);
    // Centred on (0, 790) the block would cross the left and bottom edges, so it has to be shifted
    // inwards.
    ExpectInside(items, 1000, 800);
}

TEST(BoardArrangeTest, ScatterSpreadsWithoutOverlapAndGrowsTheBoardWhenFull) {
    int calls = 0;
    // Repeatable numbers from 0 to n - 1, so a failure recurs identically; n must be above 0. The
    // counter runs on from one case into the next.
    auto random = [&](int32_t n) { return int32_t((++calls * 7919) % n); };
    const std::vector<TRect> occupied{{0, 0, 200, 150}, {300, 200, 420, 260}};
    struct TCase {
        int Count, W, H;
        bool Grows;
    };
    // The 200 pieces, at most 26 x 20, cover under 104,000 of the 162,800 free pixels, yet growth
    // is expected: the board counts as full well before its area is used up.
    for (const TCase& t : {TCase{20, 500, 400, false}, TCase{200, 500, 400, true}}) {
        SCOPED_TRACE(t.Count);
        std::vector<TArrangeItem> items;
        for (int i = 0; i < t.Count; ++i)
            items.push_back({TRect{100, 100, 124 + i % 3, 120}, false, 0}); // all on one pile
        int w = t.W, h = t.H;
        ArrangeScatter(items, occupied, w, h, random);
        // Scatter may lengthen the board downwards only; the width must not change.
        EXPECT_EQ(w, t.W);
        EXPECT_EQ(h > t.H, t.Grows);
        ExpectApart(items, occupied);
        ExpectInside(items, w, h);
    }
}
