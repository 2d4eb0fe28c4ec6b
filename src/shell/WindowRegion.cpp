#include "shell/WindowRegion.h"

#include <QRect>

std::vector<TRect> RegionRunsFromBitmap(const TBitmap32* Bitmap, TColor Transparent) {
    std::vector<TRect> runs;
    if (!Bitmap || Bitmap->Empty()) return runs;
    // The colour value 0x00BBGGRR as the low 24 bits of a pixel 0xAARRGGBB.
    const uint32_t value = uint32_t(ColorToRGB(Transparent));
    const TColor32 key = ((value & 0xFFu) << 16) | (value & 0xFF00u) | ((value >> 16) & 0xFFu);
    const int width = Bitmap->Width();
    for (int y = 0; y < Bitmap->Height(); ++y) {
        const TColor32* row = Bitmap->ScanLine(y);
        int x = 0;
        while (x < width) {
            while (x < width && (row[x] & 0x00FFFFFFu) == key)
                ++x;
            if (x == width) break;
            const int x0 = x;
            while (x < width && (row[x] & 0x00FFFFFFu) != key)
                ++x;
            runs.push_back(TRect{x0, y, x, y + 1});
        }
    }
    return runs;
}

std::optional<QRegion> RegionFromBitmap(const TBitmap32* Bitmap, TColor Transparent) {
    const std::vector<TRect> runs = RegionRunsFromBitmap(Bitmap, Transparent);
    if (runs.empty()) return std::nullopt;
    // Runs arrive top to bottom and left to right, so each union appends.
    QRegion region;
    for (const TRect& r : runs)
        region += QRect(r.Left, r.Top, r.Width(), r.Height());
    return region;
}
