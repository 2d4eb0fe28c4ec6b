// Arranging aids for photo puzzles: where loose pieces and groups go when
// the player asks to sort them. Plain geometry over boxes and the board's
// size; the board moves its pieces by what these return.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Bitmap32.h"

// The sides of the picture a piece's cell lies on.
enum : uint8_t {
    kSideTop = 1,
    kSideRight = 2,
    kSideBottom = 4,
    kSideLeft = 8,
};

// One thing moved as a whole: a loose piece (its image as turned) or a
// group (the bounds of its images).
struct TArrangeItem {
    TRect Box;
    bool Group = false;
    uint8_t Sides = 0; // of a loose piece's cell; 0 inside the picture
};

// The room left between things arranged side by side, for pieces whose
// largest side is MaxSide.
int32_t ArrangeGap(int32_t MaxSide);

// Moves every item with Sides to a ring along the board's border: a square
// slot each, corners in the board's corners, the others along their own
// side in the order they lie along it. The ring keeps outside Picture (the
// solved picture's area) where the room beside it allows; BoardWidth and
// BoardHeight grow (never shrink) when the ring needs more room. Items
// without Sides stay.
void ArrangeEdgeRing(std::vector<TArrangeItem>& Items, int32_t& BoardWidth, int32_t& BoardHeight,
                     const TRect& Picture);

// Packs the items around At in rows: loose pieces first in a square grid of
// equal slots, then the groups, tallest first; the whole kept on the board
// where it fits.
void ArrangeGather(std::vector<TArrangeItem>& Items, TPoint At, int32_t BoardWidth, int32_t BoardHeight);

// Spreads the items at random over slots of the board that none of Occupied
// touches, one item a slot, so that none overlaps another or anything
// occupied; the board grows downwards when the free slots are too few.
// Random(n) gives a uniform integer in [0, n).
void ArrangeScatter(std::vector<TArrangeItem>& Items, const std::vector<TRect>& Occupied, int32_t& BoardWidth,
                    int32_t& BoardHeight, const std::function<int32_t(int32_t)>& Random);
