#include "game/PhotoGrid.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

double Ratio(int w, int h, TPhotoGrid g) {
    const double r = (double(w) / g.Columns) / (double(h) / g.Rows);
    return r >= 1 ? r : 1 / r;
}

TEST(PhotoGrid, NearestKeepsAspectAndCount) {
    struct Case {
        int W, H, Wanted;
        TPhotoGrid Expected;
    } cases[] = {
        {4000, 3000, 1000, {37, 27}}, // 999: 40 x 25 would be 1,000 but with long cells
        {3000, 4000, 1000, {27, 37}}, // portrait: the same grid turned
        {1920, 1080, 12, {4, 3}},       {1024, 1024, 100, {10, 10}},
        {1024, 1024, 4, {2, 2}},        {1024, 1024, 1, {2, 2}}, // below the smallest grid
        {6000, 4000, 10000, {123, 81}},                          // 9,963: 122 x 82 is above the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " wanted " << c.Wanted);
        EXPECT_EQ(NearestPhotoGrid(c.W, c.H, c.Wanted), c.Expected);
    }
}

TEST(PhotoGrid, NearestIsSquareEnoughOverAspectsAndCounts) {
    const int sizes[][2] = {{4000, 3000}, {1920, 1080}, {1000, 1000},
                            {3000, 4000}, {1080, 1920}, {5000, 1000}};
    for (const auto& s : sizes)
        for (int wanted = 4; wanted <= 10000; wanted = wanted * 5 / 4 + 1) {
            SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1] << " wanted " << wanted);
            const TPhotoGrid g = NearestPhotoGrid(s[0], s[1], wanted);
            ASSERT_FALSE(g.IsEmpty());
            EXPECT_GE(g.Columns, 2);
            EXPECT_GE(g.Rows, 2);
            EXPECT_LE(g.Count(), kMaxPhotoPieces);
            EXPECT_LE(Ratio(s[0], s[1], g), 1.4);
            // close to what was asked once the grid is fine enough to choose
            if (wanted >= 100) {
                EXPECT_LT(std::abs(g.Count() - wanted), wanted / 10);
            }
        }
}

TEST(PhotoGrid, PanoramaTooLongForSquareCellsTakesTheSquarest) {
    // 10:1 wanted 12: the fewest pieces with cells of ratio <= 1.4 are 15 x 2
    EXPECT_EQ(NearestPhotoGrid(10000, 1000, 12), (TPhotoGrid{15, 2}));
    // 20:1 capped at 30 pieces: nothing square enough, so the squarest
    EXPECT_EQ(NearestPhotoGrid(20000, 1000, 12, 30), (TPhotoGrid{15, 2}));
    EXPECT_EQ(NearestPhotoGrid(100000, 10, 12), (TPhotoGrid{5000, 2}));
    EXPECT_TRUE(NearestPhotoGrid(0, 100, 12).IsEmpty());
    EXPECT_TRUE(NearestPhotoGrid(100, 100, 12, 3).IsEmpty());
}

TEST(PhotoGrid, SmallPictureIsOfferedTheLargestCountThatKeeps24PxEnlarged) {
    // 200 x 150 is cut at up to 400 x 300: 16 x 12 cells of 25 px
    const TPhotoGridChoice c = ChoosePhotoGrid(200, 150, 500);
    EXPECT_TRUE(c.Reduced);
    EXPECT_EQ(c.Grid, (TPhotoGrid{16, 12}));
    EXPECT_TRUE(PhotoGridFits(200, 150, c.Grid));
    EXPECT_FALSE(PhotoGridFits(200, 150, {17, 12}));
    EXPECT_FALSE(PhotoGridFits(200, 150, {16, 13}));

    const TPhotoGridChoice fine = ChoosePhotoGrid(200, 150, 12);
    EXPECT_FALSE(fine.Reduced);
    EXPECT_EQ(fine.Grid, (TPhotoGrid{4, 3}));

    // tall and narrow: the side-swapped grids find 5 x 8
    EXPECT_EQ(LargestPhotoGrid(60, 100), (TPhotoGrid{5, 8}));
    EXPECT_TRUE(LargestPhotoGrid(23, 1000).IsEmpty());
    EXPECT_TRUE(ChoosePhotoGrid(20, 20, 12).Grid.IsEmpty());

    // a 3 MP photo still gives 10,000 pieces of 24 px
    const TPhotoGridChoice most = ChoosePhotoGrid(2000, 1500, 10000);
    EXPECT_FALSE(most.Reduced);
    EXPECT_GT(most.Grid.Count(), 9900);
    EXPECT_LE(most.Grid.Count(), 10000);
}

TEST(PhotoGrid, OfferedCountsAscendFitAndStayInRange) {
    for (const auto& s : {std::pair{4000, 3000}, std::pair{1080, 1920}, std::pair{640, 480}}) {
        SCOPED_TRACE(testing::Message() << s.first << "x" << s.second);
        const std::vector<TPhotoGrid> offered = OfferedPhotoGrids(s.first, s.second);
        ASSERT_GE(offered.size(), 8u);
        for (size_t i = 0; i < offered.size(); ++i) {
            EXPECT_GE(offered[i].Count(), kMinOfferedPieces);
            EXPECT_LE(offered[i].Count(), kMaxOfferedPieces);
            EXPECT_TRUE(PhotoGridFits(s.first, s.second, offered[i]));
            if (i) {
                EXPECT_GT(offered[i].Count(), offered[i - 1].Count());
            }
        }
    }
    // a slider's worth of steps, up to the largest count there is
    const std::vector<TPhotoGrid> large = OfferedPhotoGrids(4000, 3000);
    EXPECT_GE(large.size(), 40u);
    EXPECT_LE(large.size(), 100u);
    EXPECT_EQ(large.back(), (TPhotoGrid{116, 86}));
    // too small for the upper steps: the largest count that fits ends the list
    const std::vector<TPhotoGrid> small = OfferedPhotoGrids(300, 200);
    EXPECT_EQ(small.back(), LargestPhotoGrid(300, 200, kMaxOfferedPieces));
    EXPECT_EQ(small.back(), (TPhotoGrid{25, 16}));
    // even below the first step, what the picture can carry
    EXPECT_EQ(OfferedPhotoGrids(40, 40), (std::vector<TPhotoGrid>{{3, 3}}));
    EXPECT_TRUE(OfferedPhotoGrids(20, 20).empty());
}

TEST(PhotoGrid, TextShowsTheCountAsItComesOut) {
    EXPECT_EQ(PhotoGridText({37, 27}), "999 pieces, 37 x 27");
    EXPECT_EQ(PhotoGridText({46, 22}), "1,012 pieces, 46 x 22");
    EXPECT_EQ(PhotoGridText({100, 100}), "10,000 pieces, 100 x 100");
    EXPECT_EQ(PhotoGridText({2, 2}), "4 pieces, 2 x 2");
}

TEST(PhotoGrid, WorkingSizeCapsPixelsAndKeepsAspect) {
    struct Case {
        int W, H;
        int64_t Cap;
        int ExpectW, ExpectH;
    } cases[] = {
        {6000, 4000, kPhotoWorkingPixels, 6000, 4000}, // at the cap: its own size
        {8000, 6000, kPhotoWorkingPixels, 5656, 4242},
        {640, 480, kPhotoWorkingPixels, 640, 480},
        {100000, 10, 1000, 1000, 1}, // no side drops to 0
        {0, 10, 1000, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        int w = c.W, h = c.H;
        PhotoWorkingSize(w, h, c.Cap);
        EXPECT_EQ(w, c.ExpectW);
        EXPECT_EQ(h, c.ExpectH);
        if (c.W > 0) {
            EXPECT_LE(int64_t(w) * h, c.Cap);
        }
    }
}

} // namespace
