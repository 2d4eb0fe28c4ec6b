/*
 * Paints resting pieces through a cache of square tiles, so that an unchanged view costs a compare
 * and a copy. A paint runs in a fixed order: Begin lays a grid of tiles over the painted area, Add
 * files each draw in the Next list of the tiles it touches, and Show compares Next with Draws,
 * redraws what is stale and copies the result to the buffer. FVisible holds plain pointers into
 * FTiles from Begin to Show, so tiles of the current paint must not be erased in between.
 */
#include "jigsaw/BoardTiles.h"

#include <algorithm>
#include <cstring>

namespace {

bool Contains(const TRect& Outer, const TRect& Inner) {
    return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
           Inner.Bottom <= Outer.Bottom;
}

} // namespace

// FShift starts at 3 and stops at 12, so sizes run from 8 to 4096: 100 gives 128. Column numbers
// up to FSize must fit the uint16_t spans.
TBoardTiles::TBoardTiles(int Size) {
    while (FShift < 12 && (1 << FShift) < Size)
        ++FShift;
    FSize = 1 << FShift;
}

int32_t TBoardTiles::TileOf(int32_t Pixel) const {
    // an arithmetic shift: the floor for pixels left of or above 0 too
    return Pixel >> FShift;
}

// The casts through uint32_t stop a negative TY from sign-extending over TX's half: (1, -1) gives
// 0x00000001FFFFFFFF.
uint64_t TBoardTiles::KeyOf(int32_t TX, int32_t TY) {
    return uint64_t(uint32_t(TX)) << 32 | uint32_t(TY);
}

size_t TBoardTiles::BytesOf(const TTile& Tile) {
    auto pixels = [](const TBitmap32& b) { return size_t(b.Width()) * size_t(b.Height()) * 4; };
    // The factor 4 covers one uint16_t in SpanStart and one in SpanEnd, which are sized alike.
    return sizeof(TTile) + pixels(Tile.Pixels) + pixels(Tile.Under) + Tile.SpanStart.capacity() * 4 +
           (Tile.Draws.capacity() + Tile.Next.capacity()) * sizeof(TTileDraw);
}

bool TBoardTiles::Begin(const TKey& Key, const TRect& Bounds, TPoint Offset, TPoint View) {
    ++FPaint;
    FVisible.clear();
    FSpan = TRect{};
    // Must be worked out before FView is overwritten.
    const bool panned = View != FView;
    FOffset = Offset;
    FView = View;
    if (Key != FKey) {
        // a new zoom: its first paint is drawn as it comes
        Clear();
        // Set after Clear, which empties FKey.
        FKey = Key;
        FOffset = Offset;
        FView = View;
        return false;
    }
    // FSpan and FVisible are already empty here, so a later Add drops its draw.
    if (panned && FPlainPans) return false;
    const TRect Area{Bounds.Left - Offset.X, Bounds.Top - Offset.Y, Bounds.Right - Offset.X,
                     Bounds.Bottom - Offset.Y};
    FArea = Area;
    // Still true: with no tiles, Show has nothing to do and succeeds.
    if (Area.IsEmpty()) return true;
    FTX0 = TileOf(Area.Left);
    FTY0 = TileOf(Area.Top);
    // Right is exclusive, hence the - 1. With 256-pixel tiles and an Area from -10 to 300, FTX0 is
    // -1, the last column is 1, FColumns is 3 and the span runs from -256 to 512.
    FColumns = TileOf(Area.Right - 1) + 1 - FTX0;
    FRows = TileOf(Area.Bottom - 1) + 1 - FTY0;
    FSpan = TRect{FTX0 * FSize, FTY0 * FSize, (FTX0 + FColumns) * FSize, (FTY0 + FRows) * FSize};
    FVisible.reserve(size_t(FColumns) * size_t(FRows));
    for (int32_t ty = FTY0; ty < FTY0 + FRows; ++ty)
        for (int32_t tx = FTX0; tx < FTX0 + FColumns; ++tx) {
            // Growing an unordered_map does not move its elements, so pointers already in FVisible
            // stay valid.
            auto [it, made] = FTiles.try_emplace(KeyOf(tx, ty));
            TTile& t = it->second;
            if (made) t.Rect = TRect{tx * FSize, ty * FSize, (tx + 1) * FSize, (ty + 1) * FSize};
            t.Next.clear();
            // Marked before Trim runs, which spares tiles carrying the current paint number.
            t.Shown = FPaint;
            FVisible.push_back(&t);
        }
    Trim();
    return true;
}

void TBoardTiles::Add(const TTileDraw& Draw) {
    // Clipping to FSpan keeps the indices below inside the FVisible grid.
    const TRect r = IntersectRect(Draw.At, FSpan);
    if (r.IsEmpty()) return;
    const int32_t x0 = TileOf(r.Left) - FTX0, x1 = TileOf(r.Right - 1) - FTX0;
    const int32_t y0 = TileOf(r.Top) - FTY0, y1 = TileOf(r.Bottom - 1) - FTY0;
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x)
            FVisible[size_t(y) * size_t(FColumns) + size_t(x)]->Next.push_back(Draw);
}

// Turns tile columns into zoomed-board columns clipped to Need. A row without draws has start
// FSize and end 0, so it comes out empty. The spans must have been sized by Draw first.
bool TBoardTiles::RowSpan(const TTile& Tile, int32_t Y, const TRect& Need, int32_t& S, int32_t& E) const {
    const size_t row = size_t(Y - Tile.Rect.Top);
    S = std::max(Need.Left, Tile.Rect.Left + Tile.SpanStart[row]);
    E = std::min(Need.Right, Tile.Rect.Left + Tile.SpanEnd[row]);
    return S < E;
}

bool TBoardTiles::UnderHolds(const TTile& Tile, const TBitmap32& Target, TPoint Offset,
                             const TRect& Need) const {
    const TRect placed{Need.Left + Offset.X, Need.Top + Offset.Y, Need.Right + Offset.X,
                       Need.Bottom + Offset.Y};
    if (Tile.UnderFlat && Target.KnownSolid(placed, Tile.UnderColour)) return true;
    for (int32_t y = Need.Top; y < Need.Bottom; ++y) {
        int32_t s, e;
        // Pixels outside the spans are not copied by Show, so what lies under them may differ
        // freely.
        if (!RowSpan(Tile, y, Need, s, e)) continue;
        const TColor32* row = Target.ScanLine(y + Offset.Y) + s + Offset.X;
        if (Tile.UnderFlat) {
            if (!LineIsColor(row, e - s, Tile.UnderColour)) return false;
        } else {
            // Under is addressed from UnderRect's corner, so Need must lie within UnderRect; Show
            // checks that before calling.
            const TColor32* under = Tile.Under.ScanLine(y - Tile.UnderRect.Top) + (s - Tile.UnderRect.Left);
            if (std::memcmp(row, under, size_t(e - s) * sizeof(TColor32)) != 0) return false;
        }
    }
    return true;
}

void TBoardTiles::TakeUnder(TTile& Tile, const TBitmap32& Target, TPoint Offset, const TRect& Need) {
    Tile.UnderRect = Need;
    const TRect source{Need.Left + Offset.X, Need.Top + Offset.Y, Need.Right + Offset.X,
                       Need.Bottom + Offset.Y};
    // Reads a pixel at once, so Need must not be empty and must lie in the buffer.
    Tile.UnderColour = Target.Pixel(source.Left, source.Top);
    const bool known = Target.KnownSolid(source, Tile.UnderColour);
    Tile.UnderFlat = true;
    for (int32_t y = source.Top; !known && Tile.UnderFlat && y < source.Bottom; ++y)
        Tile.UnderFlat = LineIsColor(Target.ScanLine(y) + source.Left, source.Width(), Tile.UnderColour);
    if (Tile.UnderFlat) {
        // the tile is drawn over the colour everywhere, and shown where the
        // buffer holds it: a pan needs no new take
        Tile.UnderRect = Tile.Rect;
        Tile.Under = TBitmap32{};
        return;
    }
    Tile.Under.SetSize(Need.Width(), Need.Height());
    Tile.Under.CopyRect(0, 0, Target, source);
}

void TBoardTiles::Draw(TTile& Tile, const TBitmap32& Target, const TImageOf& ImageOf) {
    // If an exception cuts the drawing short, the tile stays unmade and the next Show plans a Take
    // for it.
    Tile.Made = false;
    TBitmap32& p = Tile.Pixels;
    if (Tile.Draws.empty()) {
        // the board's empty parts keep nothing
        p = TBitmap32{};
        Tile.SpanStart.assign(size_t(FSize), uint16_t(FSize));
        Tile.SpanEnd.assign(size_t(FSize), 0);
        Tile.Made = true;
        ++FDrawn;
        return;
    }
    p.SetSize(FSize, FSize);
    // The tile takes over the buffer's drawing settings, so blending into it can give what
    // blending onto the buffer would.
    p.DrawMode = Target.DrawMode;
    p.CombineMode = Target.CombineMode;
    p.MasterAlpha = Target.MasterAlpha;
    p.Resampler = Target.Resampler;
    // outside UnderRect the pixels are never shown
    const TRect& u = Tile.UnderRect;
    if (Tile.UnderFlat)
        p.Clear(Tile.UnderColour);
    else
        p.CopyRect(u.Left - Tile.Rect.Left, u.Top - Tile.Rect.Top, Tile.Under, Tile.Under.BoundsRect());
    // Start at FSize and end at 0 mark a row as empty, and let min and max below widen it from the
    // first draw on.
    Tile.SpanStart.assign(size_t(FSize), uint16_t(FSize));
    Tile.SpanEnd.assign(size_t(FSize), 0);
    for (const TTileDraw& d : Tile.Draws) {
        const TScaledImage* image = ImageOf(d);
        if (!image || image->Bitmap.Empty()) continue;
        // Negative when the piece begins in a tile to the left or above.
        const int x = d.At.Left - Tile.Rect.Left, y = d.At.Top - Tile.Rect.Top;
        BlendSpans(*image, p, x, y, 255);
        const int h = image->Bitmap.Height();
        // Clips the image's rows to the tile. Likewise for columns: with x = -20, a row span of 5
        // to 60 becomes 0 to 40.
        for (int iy = std::max(0, -y); iy < std::min(h, FSize - y); ++iy) {
            const int s = std::max(0, x + image->RowStart[size_t(iy)]);
            const int e = std::min(FSize, x + image->RowEnd[size_t(iy)]);
            if (s >= e) continue;
            uint16_t& start = Tile.SpanStart[size_t(y + iy)];
            uint16_t& end = Tile.SpanEnd[size_t(y + iy)];
            // One span per row also takes in gaps: 10 to 40 and 100 to 150 give 10 to 150. The gap
            // holds the under pixels, which is why UnderHolds compares the whole span.
            start = uint16_t(std::min<int>(start, s));
            end = uint16_t(std::max<int>(end, e));
        }
    }
    Tile.Made = true;
    ++FDrawn;
}

// Works in three passes: plan, redraw, copy. The plan changes no tile, so the early return leaves
// the cached pixels and their Draws as they were.
bool TBoardTiles::Show(TBitmap32& Target, const TImageOf& ImageOf) {
    const TPoint Offset = FOffset;
    // What each tile needs, and how many pixels are to be drawn again.
    FPlan.assign(FVisible.size(), TPlan::Copy);
    int64_t work = 0;
    for (size_t i = 0; i < FVisible.size(); ++i) {
        TTile& t = *FVisible[i];
        const TRect need = IntersectRect(t.Rect, FArea);
        if (need.IsEmpty())
            FPlan[i] = TPlan::None;
        else if (!t.Made || !Contains(t.UnderRect, need))
            FPlan[i] = TPlan::Take;
        else if (t.Draws != t.Next)
            FPlan[i] = TPlan::Draw;
        else if (!UnderHolds(t, Target, Offset, need))
            FPlan[i] = TPlan::Take; // something else lies under it now
        if (FPlan[i] == TPlan::Take || FPlan[i] == TPlan::Draw) work += int64_t(FSize) * FSize;
    }
    // A small part of the buffer (a move's) over tiles to be drawn again
    // costs less drawn as it comes: the tiles wait for a larger paint.
    if (work > 4 * int64_t(FArea.Width()) * FArea.Height()) return false;
    FPlainPans = false;
    for (size_t i = 0; i < FVisible.size(); ++i) {
        TTile& t = *FVisible[i];
        const TRect need = IntersectRect(t.Rect, FArea);
        if (FPlan[i] == TPlan::None) continue;
        if (FPlan[i] == TPlan::Take) TakeUnder(t, Target, Offset, need);
        if (FPlan[i] != TPlan::Copy) {
            // Draws now matches what is about to be drawn; the old list left in Next is cleared by
            // the next Begin.
            std::swap(t.Draws, t.Next);
            Draw(t, Target, ImageOf);
        }
        // This plan was chosen without looking at the buffer, and the new draws may reach columns
        // the old ones did not. The check therefore needs the spans just made; if it fails, the
        // tile is taken and drawn a second time.
        if (FPlan[i] == TPlan::Draw && !UnderHolds(t, Target, Offset, need)) {
            TakeUnder(t, Target, Offset, need);
            Draw(t, Target, ImageOf);
        }
        FPlainPans = FPlainPans || !t.UnderFlat;
    }
    // Target is written only now: until here what it knows of its pixels
    // holds (Target.KnownSolid).
    for (TTile* tile : FVisible) {
        TTile& t = *tile;
        const TRect need = IntersectRect(t.Rect, FArea);
        for (int32_t y = need.Top; y < need.Bottom; ++y) {
            int32_t s, e;
            if (RowSpan(t, y, need, s, e))
                CopyLine(t.Pixels.ScanLine(y - t.Rect.Top) + (s - t.Rect.Left),
                         Target.ScanLine(y + Offset.Y) + s + Offset.X, e - s);
        }
    }
    return true;
}

// Recounts from scratch, because Show changes tile sizes without touching FBytes. Tiles of this
// paint are spared even over the budget, since FVisible points at them.
void TBoardTiles::Trim() {
    FBytes = 0;
    for (const auto& [key, t] : FTiles)
        FBytes += BytesOf(t);
    if (FBytes <= kBudgetBytes) return;
    std::vector<std::pair<uint64_t, uint64_t>> byAge; // paint shown, key
    for (const auto& [key, t] : FTiles)
        if (t.Shown != FPaint) byAge.emplace_back(t.Shown, key);
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [shown, key] : byAge) {
        if (FBytes <= kBudgetBytes) break;
        auto it = FTiles.find(key);
        FBytes -= std::min(FBytes, BytesOf(it->second));
        FTiles.erase(it);
    }
}

void TBoardTiles::Clear() {
    const bool held = !FTiles.empty();
    FTiles.clear();
    if (held) ReleaseFreedMemory();
    // These pointers dangle once FTiles is cleared.
    FVisible.clear();
    FKey.clear();
    FSpan = FArea = TRect{};
    FPlainPans = false;
    FBytes = 0;
}
