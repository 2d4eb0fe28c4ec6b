// A uniform grid of buckets over the board that lists the pieces whose
// rectangles meet a point or an area, so that hit tests, the band and the
// searches near a piece look at a few pieces instead of all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Bitmap32.h"

class TPieceGrid {
public:
    // Empties the grid for Count cells over Area in square buckets of Bucket
    // pixels; rectangles beyond Area fall into its edge buckets.
    void Reset(int32_t Count, const TRect& Area, int32_t Bucket);
    int32_t Count() const { return int32_t(FRects.size()); }
    // Cell's rectangle from now on (an empty one takes it out).
    void Place(int32_t Cell, const TRect& R);
    const TRect& RectOf(int32_t Cell) const { return FRects[size_t(Cell)]; }
    // Each cell whose rectangle meets Area, once, in no particular order.
    template <class F> void ForEachIn(const TRect& Area, F&& f) const;
    // Appends them to Out.
    void Collect(const TRect& Area, std::vector<int32_t>& Out) const;
    // The share of the buckets that Area meets, 0 to 1.
    double Share(const TRect& Area) const;

private:
    struct TSpan {
        int32_t X0 = 0, Y0 = 0, X1 = -1, Y1 = -1; // buckets, inclusive; none when X1 < X0
    };
    TSpan SpanOf(const TRect& R) const;
    std::vector<int32_t>& Bucket(int32_t BX, int32_t BY) { return FBuckets[size_t(BY) * size_t(FCols) + BX]; }
    const std::vector<int32_t>& Bucket(int32_t BX, int32_t BY) const {
        return FBuckets[size_t(BY) * size_t(FCols) + BX];
    }

    TRect FArea;
    int32_t FSize = 1, FCols = 0, FRows = 0;
    std::vector<std::vector<int32_t>> FBuckets;
    std::vector<TRect> FRects;
    std::vector<TSpan> FSpans;
};

template <class F> void TPieceGrid::ForEachIn(const TRect& Area, F&& f) const {
    if (Area.IsEmpty() || FCols == 0) return;
    const TSpan q = SpanOf(Area);
    for (int32_t by = q.Y0; by <= q.Y1; ++by)
        for (int32_t bx = q.X0; bx <= q.X1; ++bx)
            for (const int32_t cell : Bucket(bx, by)) {
                // A cell lies in every bucket its rectangle covers: it is
                // reported from the first of them the query meets.
                const TSpan& s = FSpans[size_t(cell)];
                if (bx != (s.X0 > q.X0 ? s.X0 : q.X0) || by != (s.Y0 > q.Y0 ? s.Y0 : q.Y0)) continue;
                const TRect& r = FRects[size_t(cell)];
                if (r.Left < Area.Right && Area.Left < r.Right && r.Top < Area.Bottom && Area.Top < r.Bottom)
                    f(cell);
            }
}
