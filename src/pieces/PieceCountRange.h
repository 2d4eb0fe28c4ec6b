// Difficulty levels 0..5 and the piece-count ranges that stand for them: the
// six ranges the player chooses from and that packages store, the level a
// stored range gives, and the piece counts a level's grid may have.
//
// The stored ranges do not overlap ("50 -100 pieces" is stored as 51..100);
// the grid windows of neighbouring levels share their ends (a grid of exactly
// 50 pieces suits level 1 and level 2).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct TPieceCountRange {
    int32_t Min = 0, Max = 0;
    friend bool operator==(const TPieceCountRange&, const TPieceCountRange&) = default;
};

// The ranges offered to the player; item i stands for level i.
struct TDifficultyItem {
    const char* Text;
    TPieceCountRange Range;
};
extern const std::array<TDifficultyItem, 6> kDifficultyItems;

// The item that shows a stored range: the first three by both ends, the
// others by the minimum alone; -1 for a range that fits none.
int DifficultyItemOfRange(TPieceCountRange range);

// The level of a picture's own range: the first three items by both ends,
// then minimum and maximum within the item's bounds; 0 for any other range.
int LevelOfPictureRange(TPieceCountRange range);

// The level of the project-wide range: the first rule that holds, from level
// 0 upwards; 5 when none does.
int LevelOfProjectRange(TPieceCountRange range);

// The piece counts a level's grid may have when the grid is picked from the
// template grid sizes (SetDifficulty) and when it is fitted to the picture
// (FitPicture, where level 0 needs at least 5 pieces).
TPieceCountRange DifficultyRange(int level);
TPieceCountRange FitRange(int level);
