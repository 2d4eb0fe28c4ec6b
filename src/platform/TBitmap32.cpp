/*
 * Rectangle arithmetic, bitmap sizing and checked pixel access. SetSize keeps FPixels at exactly
 * FWidth times FHeight entries, stored row by row, and the checked accessors rely on that when
 * they pass in-range coordinates to the unchecked ones.
 */
#include "platform/TBitmap32.h"

#include <algorithm>
#include <string>

TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

TRect UnionRect(const TRect& a, const TRect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

bool TBitmap32::SizeWouldOverflow(int width, int height) {
    // Both limits matter: 32768 x 8192 is exactly kMaxPixels and passes, while 32768 x 32768 has
    // legal sides but too many pixels.
    return width < 0 || height < 0 || width > kMaxSide || height > kMaxSide ||
           int64_t(width) * int64_t(height) > kMaxPixels;
}

void TBitmap32::SetSize(int width, int height) {
    if (SizeWouldOverflow(width, height))
        throw EBitmapError("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is not supported");
    // A 0 x 5 request becomes 0 x 0, so empty bitmaps have equal sizes.
    if (width == 0 || height == 0) width = height = 0;
    FWidth = width;
    FHeight = height;
    FPixels.assign(size_t(width) * size_t(height), 0);
}

TColor32 TBitmap32::PixelS(int x, int y) const {
    return (x >= 0 && y >= 0 && x < FWidth && y < FHeight) ? Pixel(x, y) : 0;
}

void TBitmap32::SetPixelS(int x, int y, TColor32 c) {
    if (x >= 0 && y >= 0 && x < FWidth && y < FHeight) SetPixel(x, y, c);
}

void TBitmap32::Clear(TColor32 c) { std::fill(FPixels.begin(), FPixels.end(), c); }
