/*
 * Keeps the pixels a run of draws gives over a single colour, so that a later paint can copy them
 * in place of drawing. Begin turns the run's rectangles into merged row runs (FTouched) and takes
 * the colour from the target; the caller then draws into Image, and End scans the touched runs for
 * pixels that differ (FChanged). Show tests the target over FTouched but copies only FChanged. The
 * calls must come in that order, as each reads what the one before it stored.
 */
#include "jigsaw/BoardLayer.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace {

std::atomic<bool> gLayersEnabled{true};

// The image's rectangle in Target with its layer origin at At, clipped.
TRect Placed(const TRect& Bounds, TPoint At, const TBitmap32& Target) {
    const TRect r{At.X + Bounds.Left, At.Y + Bounds.Top, At.X + Bounds.Right, At.Y + Bounds.Bottom};
    return IntersectRect(r, Target.BoundsRect());
}

} // namespace

bool SetBoardLayersEnabled(bool Enable) {
    return gLayersEnabled.exchange(Enable);
}

bool BoardLayersEnabled() {
    // Relaxed is enough: the flag stands alone and publishes no other data.
    return gLayersEnabled.load(std::memory_order_relaxed);
}

bool TBoardLayer::Holds(const TKey& Key) const {
    // Begin stores the key before Image gives the bitmap a size, so a matching key alone does not
    // mean there is an image.
    return !FImage.Empty() && FKey == Key;
}

bool TBoardLayer::MayKeep(const TKey& Key) {
    // FSeen is apart from FKey because Clear empties FKey, and PaintLayer clears before it asks
    // here. A different run also drops the wait left by the last one.
    if (FSeen != Key) {
        FSeen = Key;
        FPause = 0;
        return false;
    }
    // After Failed sets 16, the same key is refused 16 times and allowed on the 17th call.
    if (FPause == 0) return true;
    --FPause;
    return false;
}

void TBoardLayer::Failed() {
    Clear();
    FPause = 16;
}

bool TBoardLayer::Begin(const TKey& Key, const std::vector<TRect>& Rects, const TBitmap32& Target,
                        TPoint At) {
    Clear();
    TRect bounds;
    for (const TRect& r : Rects)
        bounds = UnionRect(bounds, r);
    if (bounds.IsEmpty()) return false;
    FBounds = bounds;
    // The rects' rows gathered per image row, then merged.
    const int h = bounds.Height();
    // Counts go one slot ahead so that the running sum turns them into row starts. With two rects
    // on row 0 and one on row 1, {0, 4, 2} becomes {0, 4, 6}.
    FTouched.RowStart.assign(size_t(h) + 1, 0);
    for (const TRect& r : Rects)
        for (int y = r.Top; y < r.Bottom && !r.IsEmpty(); ++y)
            FTouched.RowStart[size_t(y - bounds.Top) + 1] += 2;
    for (int y = 0; y < h; ++y)
        FTouched.RowStart[size_t(y) + 1] += FTouched.RowStart[size_t(y)];
    FTouched.Runs.assign(size_t(FTouched.RowStart[size_t(h)]), 0);
    // A write position per row, copied so that RowStart stays intact for the merge.
    std::vector<int32_t> fill(FTouched.RowStart.begin(), FTouched.RowStart.end() - 1);
    for (const TRect& r : Rects)
        for (int y = r.Top; y < r.Bottom && !r.IsEmpty(); ++y) {
            int32_t& at = fill[size_t(y - bounds.Top)];
            FTouched.Runs[size_t(at)] = r.Left - bounds.Left;
            FTouched.Runs[size_t(at) + 1] = r.Right - bounds.Left;
            at += 2;
        }
    // Merges in place: out cannot pass the values still to be read, since merging only shrinks
    // rows. RowStart[y] is replaced only after row y has been copied out.
    int32_t out = 0;
    std::vector<std::pair<int32_t, int32_t>> row;
    for (int y = 0; y < h; ++y) {
        row.clear();
        for (int32_t i = FTouched.RowStart[size_t(y)]; i < FTouched.RowStart[size_t(y) + 1]; i += 2)
            row.emplace_back(FTouched.Runs[size_t(i)], FTouched.Runs[size_t(i) + 1]);
        std::sort(row.begin(), row.end());
        FTouched.RowStart[size_t(y)] = out;
        for (const auto& [x0, x1] : row) {
            // Overlapping or touching runs join: [0, 10), [5, 12) and [12, 20) become [0, 20). The
            // first test keeps a run from joining the end of the previous row.
            if (out > FTouched.RowStart[size_t(y)] && x0 <= FTouched.Runs[size_t(out) - 1]) {
                FTouched.Runs[size_t(out) - 1] = std::max(FTouched.Runs[size_t(out) - 1], x1);
                continue;
            }
            FTouched.Runs[size_t(out)] = x0;
            FTouched.Runs[size_t(out) + 1] = x1;
            out += 2;
        }
    }
    FTouched.RowStart[size_t(h)] = out;
    FTouched.Runs.resize(size_t(out));
    // the colour is what lies under the first pixel the run may change
    bool shown = false;
    const TRect r = Placed(FBounds, At, Target);
    const TPoint corner{At.X + FBounds.Left, At.Y + FBounds.Top};
    for (int y = r.Top; y < r.Bottom && !shown; ++y)
        ForRowRuns(FTouched, r, corner, y, [&](int, int x0, int, int) {
            FColour = Target.Pixel(x0, y);
            shown = true;
            return false;
        });
    // With every run clipped away there is no pixel to take the colour from, so nothing is kept.
    if (!shown || !Covers(Target, At)) {
        Clear();
        return false;
    }
    FKey = Key;
    return true;
}

TBitmap32& TBoardLayer::Image(const TBitmap32& Target) {
    FImage.SetSize(FBounds.Width(), FBounds.Height());
    // Pixels the draws leave alone must equal FColour, or End would count them as changed.
    FImage.Clear(FColour);
    FImage.DrawMode = Target.DrawMode;
    FImage.CombineMode = Target.CombineMode;
    FImage.MasterAlpha = Target.MasterAlpha;
    FImage.Resampler = Target.Resampler;
    return FImage;
}

void TBoardLayer::End() {
    // Runs of the colour shorter than this are copied with the rest.
    constexpr int kGap = 16;
    const int h = FImage.Height();
    FChanged.RowStart.assign(size_t(h) + 1, 0);
    FChanged.Runs.clear();
    for (int y = 0; y < h; ++y) {
        const TColor32* row = FImage.ScanLine(y);
        FChanged.RowStart[size_t(y)] = int32_t(FChanged.Runs.size());
        for (int32_t i = FTouched.RowStart[size_t(y)]; i < FTouched.RowStart[size_t(y) + 1]; i += 2) {
            const int end = FTouched.Runs[size_t(i) + 1];
            int x = FTouched.Runs[size_t(i)];
            while (x < end) {
                while (x < end && row[x] == FColour)
                    ++x;
                if (x == end) break;
                const int start = x;
                int last = x; // one past the last pixel that differs
                // With kGap 16, differing pixels at columns 3 and 19 give one run [3, 20); at 3
                // and 20 they give two. The colour pixels copied along do no harm, as Show has
                // found the target to be that colour there.
                while (x < end && x - last < kGap) {
                    if (row[x] != FColour) last = x + 1;
                    ++x;
                }
                FChanged.Runs.insert(FChanged.Runs.end(), {start, last});
                // Goes back to the run's end; last is past start by then, so the scan always
                // advances.
                x = last;
            }
        }
    }
    FChanged.RowStart[size_t(h)] = int32_t(FChanged.Runs.size());
}

template <class F>
bool TBoardLayer::ForRowRuns(const TRuns& Runs, const TRect& Area, TPoint Corner, int Y, F&& f) const {
    // Y must be a row of the image, which holds for callers that take it from the Placed
    // rectangle.
    const size_t iy = size_t(Y - Corner.Y);
    for (int32_t i = Runs.RowStart[iy]; i < Runs.RowStart[iy + 1]; i += 2) {
        // With the corner at -5 and Area.Left 0, a run [2, 9) becomes target columns [0, 4),
        // starting at image column 5.
        const int x0 = std::max(Area.Left, Corner.X + Runs.Runs[size_t(i)]);
        const int x1 = std::min(Area.Right, Corner.X + Runs.Runs[size_t(i) + 1]);
        if (x1 > x0 && !f(int(iy), x0, x1, x0 - Corner.X)) return false;
    }
    return true;
}

bool TBoardLayer::Covers(const TBitmap32& Target, TPoint At) const {
    // Without runs the loop below would have nothing to index.
    if (FTouched.RowStart.empty()) return false;
    const TRect r = Placed(FBounds, At, Target);
    if (Target.KnownSolid(r, FColour)) return true;
    const TPoint corner{At.X + FBounds.Left, At.Y + FBounds.Top};
    for (int y = r.Top; y < r.Bottom; ++y)
        if (!ForRowRuns(FTouched, r, corner, y, [&](int, int x0, int x1, int) {
                return LineIsColor(Target.ScanLine(y) + x0, x1 - x0, FColour);
            }))
            return false;
    return true;
}

bool TBoardLayer::Show(TBitmap32& Target, TPoint At, TRect& Shown) const {
    // FChanged has no rows until End has run, so a layer that is not finished is not shown.
    if (FChanged.RowStart.empty()) return false;
    const TRect r = Placed(FBounds, At, Target);
    const TPoint corner{At.X + FBounds.Left, At.Y + FBounds.Top};
    // A fill of the colour there, with nothing drawn since, needs no test.
    const bool known = std::as_const(Target).KnownSolid(r, FColour);
    // Row by row, each tested and then copied while it is in the cache.
    for (int y = r.Top; y < r.Bottom; ++y) {
        TColor32* row = Target.ScanLine(y);
        const bool colour = known || ForRowRuns(FTouched, r, corner, y, [&](int, int x0, int x1, int) {
                                return LineIsColor(row + x0, x1 - x0, FColour);
                            });
        // Row y is still unwritten here. Earlier rows were written only in their FChanged runs,
        // which lay within tested pixels, so filling those with FColour restores the target
        // exactly.
        if (!colour) {
            // the rows copied so far were the colour
            for (int back = r.Top; back < y; ++back)
                ForRowRuns(FChanged, r, corner, back, [&](int, int x0, int x1, int) {
                    FillLine(Target.ScanLine(back) + x0, x1 - x0, FColour);
                    return true;
                });
            return false;
        }
        ForRowRuns(FChanged, r, corner, y, [&](int iy, int x0, int x1, int ix) {
            CopyLine(FImage.ScanLine(iy) + ix, row + x0, x1 - x0);
            return true;
        });
    }
    // The whole clipped bounds, though fewer pixels may have been written.
    Shown = r;
    return true;
}

void TBoardLayer::Clear() {
    // Memory is released only if there was an image, as Clear also runs on paints that hold none.
    // FSeen and FPause are left alone, so MayKeep still knows the last run and its wait.
    if (!FImage.Empty()) {
        FImage = TBitmap32{};
        ReleaseFreedMemory();
    }
    FKey.clear();
    FTouched = {};
    FChanged = {};
    FBounds = TRect{};
}
