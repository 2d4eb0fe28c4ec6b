/*
 * Translates between piece-count ranges and difficulty levels. Three lookups turn a range into an
 * item or level, each with its own strictness and its own answer for a range that fits nothing;
 * two others turn a level into the counts its grid may have.
 */
#include "pieces/PieceCountRange.h"

const std::array<TDifficultyItem, 6> kDifficultyItems = {{
    {"< 25 pieces", {0, 24}},
    {"25 - 50 pieces", {25, 50}},
    {"50 -100 pieces", {51, 100}},
    {"100 - 150 pieces", {101, 150}},
    {"150 - 200 pieces", {151, 200}},
    {"> 200 pieces", {201, 65535}},
}};

namespace {

// The first three items are recognised only by their exact ranges.
int ExactItem(TPieceCountRange range) {
    for (int i = 0; i < 3; ++i)
        if (range == kDifficultyItems[size_t(i)].Range) return i;
    return -1;
}

} // namespace

int DifficultyItemOfRange(TPieceCountRange range) {
    if (const int item = ExactItem(range); item >= 0) return item;
    // The maximum is ignored from here on: {110, 160} gives item 3, while LevelOfPictureRange
    // gives 0 for it.
    if (range.Min >= 101 && range.Min <= 150) return 3;
    if (range.Min >= 151 && range.Min <= 200) return 4;
    if (range.Min > 200) return 5;
    return -1;
}

int LevelOfPictureRange(TPieceCountRange range) {
    if (const int item = ExactItem(range); item >= 0) return item;
    if (range.Min > 100 && range.Max <= 150) return 3;
    if (range.Min > 150 && range.Max <= 200) return 4;
    if (range.Min > 200) return 5;
    return 0;
}

int LevelOfProjectRange(TPieceCountRange range) {
    // Order decides where bounds meet: {50, 50} passes both the second and third tests and gives
    // 1. A range across levels, such as {0, 30}, falls through to 5.
    if (range.Min >= 0 && range.Max < 25) return 0;
    if (range.Min >= 25 && range.Max <= 50) return 1;
    if (range.Min >= 50 && range.Max <= 100) return 2;
    if (range.Min > 100 && range.Max <= 150) return 3;
    if (range.Min > 150 && range.Max <= 200) return 4;
    return 5;
}

TPieceCountRange DifficultyRange(int level) {
    switch (level) {
    case 1:
        return {25, 50};
    case 2:
        return {50, 100};
    case 3:
        return {100, 150};
    case 4:
        return {150, 200};
    case 5:
        return {200, 65535};
    // Level 0 and any number outside 1..5 share this window.
    default:
        return {0, 25};
    }
}

TPieceCountRange FitRange(int level) {
    if (level == 0) return {5, 25};
    if (level >= 1 && level <= 5) return DifficultyRange(level);
    // An unknown level gets an empty window here, unlike in DifficultyRange.
    return {0, 0};
}
