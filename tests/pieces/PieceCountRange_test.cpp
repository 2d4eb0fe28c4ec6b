/*
 * Pins how piece-count ranges map to difficulty items and levels, and how levels map back to
 * ranges. Ranges equal to an item's own give the same index from all three lookups, while other
 * ranges follow a separate rule in each. The cases are tables, so a changed rule fails at the row
 * that shows it.
 */
#include "pieces/PieceCountRange.h"

#include <gtest/gtest.h>

TEST(PieceCountRange, EachItemsRangeShowsThatItemAndGivesItsLevel) {
    // Compared character for character, so the uneven space in the third text matters.
    const char* texts[] = {"< 25 pieces",      "25 - 50 pieces",   "50 -100 pieces",
                           "100 - 150 pieces", "150 - 200 pieces", "> 200 pieces"};
    for (int i = 0; i < 6; ++i) {
        const TDifficultyItem& item = kDifficultyItems[size_t(i)];
        EXPECT_STREQ(item.Text, texts[i]);
        EXPECT_EQ(DifficultyItemOfRange(item.Range), i) << item.Text;
        EXPECT_EQ(LevelOfPictureRange(item.Range), i) << item.Text;
        EXPECT_EQ(LevelOfProjectRange(item.Range), i) << item.Text;
    }
    // the stored ranges follow one another without overlap
    for (size_t i = 1; i < kDifficultyItems.size(); ++i)
        EXPECT_EQ(kDifficultyItems[i].Range.Min, kDifficultyItems[i - 1].Range.Max + 1);
}

// An unmatched range has no common answer: {120, 300} is item 3 by its minimum, picture level 0
// and project level 5.
TEST(PieceCountRange, RangesOfNoItemFollowEachRuleOwnWay) {
    struct TCase {
        TPieceCountRange Range;
        int Item, PictureLevel, ProjectLevel;
    };
    const TCase cases[] = {
        // the first three items only by both ends; the project-wide rule by bounds
        {{50, 100}, -1, 0, 2},
        {{60, 100}, -1, 0, 2},
        {{24, 50}, -1, 0, 5},
        {{0, 50}, -1, 0, 5},
        {{5, 20}, -1, 0, 0},
        // above 100 the dialog looks at the minimum alone, the levels at both ends
        {{120, 300}, 3, 0, 5},
        {{101, 120}, 3, 3, 3},
        {{160, 170}, 4, 4, 4},
        {{300, 400}, 5, 5, 5},
        {{-1, 10}, -1, 0, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.Range.Min << ".." << c.Range.Max);
        EXPECT_EQ(DifficultyItemOfRange(c.Range), c.Item);
        EXPECT_EQ(LevelOfPictureRange(c.Range), c.PictureLevel);
        EXPECT_EQ(LevelOfProjectRange(c.Range), c.ProjectLevel);
    }
}

TEST(PieceCountRange, GridWindowsShareTheirEndsAndLevelZeroFitsFiveAtLeast) {
    struct TCase {
        int Level;
        TPieceCountRange Difficulty, Fit;
    };
    // Neighbouring windows overlap by one value, so 25 pieces suits both level 0 and level 1.
    // Levels outside 0 to 5 get {0, 25} as difficulty but an empty {0, 0} to fit.
    const TCase cases[] = {
        {-1, {0, 25}, {0, 0}},           {0, {0, 25}, {5, 25}},       {1, {25, 50}, {25, 50}},
        {2, {50, 100}, {50, 100}},       {3, {100, 150}, {100, 150}}, {4, {150, 200}, {150, 200}},
        {5, {200, 65535}, {200, 65535}}, {6, {0, 25}, {0, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.Level);
        EXPECT_EQ(DifficultyRange(c.Level), c.Difficulty);
        EXPECT_EQ(FitRange(c.Level), c.Fit);
    }
}
