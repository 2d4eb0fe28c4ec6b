// Window shapes cut out of a picture: every pixel that is not the
// transparent colour belongs to the window, every other pixel lets clicks
// through to whatever lies behind it.
#pragma once

#include <QRegion>

#include <optional>
#include <vector>

#include "platform/Bitmap32.h"
#include "platform/GuiServices.h"

// One rectangle, one pixel high, per run of pixels that differ from
// Transparent, row by row from the top and left to right within a row.
// Pixels compare by red, green and blue only (as a 24-bit copy would);
// Transparent is a colour value 0x00BBGGRR. Plain C++, no window system.
std::vector<TRect> RegionRunsFromBitmap(const TBitmap32* Bitmap, TColor Transparent);

// The region of those runs, or none when the bitmap is missing, has no area
// or has no pixel other than Transparent (the window then keeps its whole
// rectangle).
std::optional<QRegion> RegionFromBitmap(const TBitmap32* Bitmap, TColor Transparent);
