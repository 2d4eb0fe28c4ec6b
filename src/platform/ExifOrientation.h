// The orientation a camera records in a JPEG's Exif block (APP1), and the
// turn or flip that shows the picture upright: phones store most photos
// sideways and say so there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/Bitmap32.h"

// The Exif orientation, 1..8 (1: stored upright). 1 when the bytes are not a
// JPEG, hold no Exif block before the image data, or the block is damaged
// or gives a value out of range: a bad tag never stops a picture loading.
int JpegExifOrientation(const uint8_t* data, size_t size);

// How orientation turns the stored picture to show it: whether the sides
// swap, and whether the stored column and row run backwards in the picture
// shown (none of them for values outside 2..8).
struct TExifTurn {
    bool Swap = false, BackX = false, BackY = false;
};
constexpr TExifTurn ExifTurn(int orientation) {
    constexpr TExifTurn kTurns[9] = {{},
                                     {},
                                     {false, true, false},
                                     {false, true, true},
                                     {false, false, true},
                                     {true, false, false},
                                     {true, false, true},
                                     {true, true, true},
                                     {true, true, false}};
    return orientation >= 2 && orientation <= 8 ? kTurns[orientation] : TExifTurn{};
}

// dest becomes source shown as orientation says: 2 mirrored, 3 turned 180,
// 4 flipped, 5 transposed, 6 turned 90 clockwise, 7 transversed, 8 turned 90
// anticlockwise; 5 to 8 swap the sides. Anything else copies. dest must not
// be source.
void ApplyExifOrientation(const TBitmap32& source, int orientation, TBitmap32& dest);
