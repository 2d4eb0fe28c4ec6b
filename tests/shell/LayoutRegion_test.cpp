#include <gtest/gtest.h>

#include <QRect>
#include <QRegion>

#include <string>
#include <vector>

#include "shell/WindowRegion.h"

namespace {

// A bitmap from rows of characters: '.' black, 'x' white, 'r' red,
// 'a' black with a non-zero alpha byte (still black as a colour).
TBitmap32 FromRows(const std::vector<std::string>& rows) {
    TBitmap32 b(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const char c = rows[size_t(y)][size_t(x)];
            b.SetPixel(x, y,
                       c == 'x'   ? Color32(255, 255, 255)
                       : c == 'r' ? Color32(255, 0, 0)
                       : c == 'a' ? Color32(0, 0, 0, 200)
                                  : Color32(0, 0, 0, 0));
        }
    return b;
}

TEST(LayoutRegionRuns, OneRectanglePerRunRowByRow) {
    const TBitmap32 b = FromRows({
        "..xx.x..",
        "........",
        "xrx...xx",
        "a.axa...",
    });
    const std::vector<TRect> expected = {
        {2, 0, 4, 1},
        {5, 0, 6, 1}, // row 0: two runs
                      // row 1: none
        {0, 2, 3, 3},
        {6, 2, 8, 3}, // row 2: from the left edge, to the right edge
        {3, 3, 4, 4}, // row 3: black with alpha is still black
    };
    EXPECT_EQ(RegionRunsFromBitmap(&b, clBlack), expected);
}

TEST(LayoutRegionRuns, TransparentColourComparesRedGreenBlue) {
    // Red as a colour value is 0x0000FF: the red pixels drop out, black stays in.
    const TBitmap32 b = FromRows({"r.rr", "xrr."});
    const std::vector<TRect> expected = {{1, 0, 2, 1}, {0, 1, 1, 2}, {3, 1, 4, 2}};
    EXPECT_EQ(RegionRunsFromBitmap(&b, clRed), expected);
}

TEST(LayoutRegionRuns, NoRegionWithoutPixelsOfTheWindow) {
    const TBitmap32 black = FromRows({"....", "...."});
    TBitmap32 empty;
    EXPECT_TRUE(RegionRunsFromBitmap(&black, clBlack).empty());
    EXPECT_FALSE(RegionFromBitmap(&black, clBlack).has_value());
    EXPECT_FALSE(RegionFromBitmap(&empty, clBlack).has_value());
    EXPECT_FALSE(RegionFromBitmap(nullptr, clBlack).has_value());
}

TEST(LayoutRegionRuns, RegionHoldsExactlyThePixelsOfTheRuns) {
    // A frame with a black border and a black hole in the middle.
    const TBitmap32 b = FromRows({
        "..........",
        ".xxxxxxxx.",
        ".xxx..xxx.",
        ".xxxxxxxx.",
        "..........",
    });
    const std::optional<QRegion> region = RegionFromBitmap(&b, clBlack);
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(region->boundingRect(), QRect(1, 1, 8, 3));
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            EXPECT_EQ(region->contains(QPoint(x, y)), (b.Pixel(x, y) & 0xFFFFFF) != 0) << x << "," << y;
}

} // namespace
