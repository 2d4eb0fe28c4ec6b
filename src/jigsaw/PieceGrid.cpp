/*
 * Keeps each cell's rectangle together with the span of buckets it covers, and lists the cell in
 * those buckets. Reset sizes the table and has to come first: with no columns, Place does nothing
 * and queries find nothing. Place then keeps rectangles, spans and lists in step, and a query
 * walks just the buckets of its own span.
 */
#include "jigsaw/PieceGrid.h"

#include <algorithm>

namespace {

// Buckets per side at most: a board far larger than its pieces keeps a
// bounded table.
constexpr int64_t kMaxSide = 1024;

// Positions before Origin land in bucket 0 and those past the end in the last bucket, so Count
// must be at least 1.
int32_t BucketOf(int64_t V, int64_t Origin, int64_t Size, int32_t Count) {
    const int64_t b = (V - Origin) >= 0 ? (V - Origin) / Size : -1;
    return int32_t(std::clamp<int64_t>(b, 0, Count - 1));
}

} // namespace

void TPieceGrid::Reset(int32_t Count, const TRect& Area, int32_t Bucket) {
    FArea = Area;
    const int64_t w = std::max(1, Area.Width()), h = std::max(1, Area.Height());
    int64_t size = std::max(1, Bucket);
    // Rounded up, so 5000 pixels with a Bucket of 2 give a size of 5 and 1000 columns.
    size = std::max({size, (w + kMaxSide - 1) / kMaxSide, (h + kMaxSide - 1) / kMaxSide});
    FSize = int32_t(size);
    FCols = int32_t((w + size - 1) / size);
    FRows = int32_t((h + size - 1) / size);
    FBuckets.assign(size_t(FCols) * size_t(FRows), {});
    FRects.assign(size_t(std::max(Count, 0)), TRect{});
    FSpans.assign(FRects.size(), TSpan{});
}

TPieceGrid::TSpan TPieceGrid::SpanOf(const TRect& R) const {
    // the last pixel of the rectangle, so that a right edge on a bucket's
    // boundary stays out of the next bucket
    return TSpan{BucketOf(R.Left, FArea.Left, FSize, FCols), BucketOf(R.Top, FArea.Top, FSize, FRows),
                 BucketOf(int64_t(R.Right) - 1, FArea.Left, FSize, FCols),
                 BucketOf(int64_t(R.Bottom) - 1, FArea.Top, FSize, FRows)};
}

void TPieceGrid::Place(int32_t Cell, const TRect& R) {
    if (Cell < 0 || size_t(Cell) >= FRects.size() || FCols == 0) return;
    TSpan& old = FSpans[size_t(Cell)];
    const TSpan now = R.IsEmpty() ? TSpan{} : SpanOf(R);
    FRects[size_t(Cell)] = R.IsEmpty() ? TRect{} : R;
    // A move within the same buckets changes the stored rectangle alone and leaves the lists as
    // they are.
    if (now.X0 == old.X0 && now.Y0 == old.Y0 && now.X1 == old.X1 && now.Y1 == old.Y1) return;
    for (int32_t by = old.Y0; by <= old.Y1; ++by)
        for (int32_t bx = old.X0; bx <= old.X1; ++bx) {
            std::vector<int32_t>& b = Bucket(bx, by);
            const auto it = std::find(b.begin(), b.end(), Cell);
            // Order within a bucket is free, so the last entry fills the hole.
            if (it != b.end()) {
                *it = b.back();
                b.pop_back();
            }
        }
    for (int32_t by = now.Y0; by <= now.Y1; ++by)
        for (int32_t bx = now.X0; bx <= now.X1; ++bx)
            Bucket(bx, by).push_back(Cell);
    // ForEachIn relies on this span to report a cell once.
    old = now;
}

double TPieceGrid::Share(const TRect& Area) const {
    if (Area.IsEmpty() || FCols == 0) return 0;
    const TSpan q = SpanOf(Area);
    return double(q.X1 - q.X0 + 1) * (q.Y1 - q.Y0 + 1) / (double(FCols) * FRows);
}

void TPieceGrid::Collect(const TRect& Area, std::vector<int32_t>& Out) const {
    ForEachIn(Area, [&](int32_t Cell) { Out.push_back(Cell); });
}
