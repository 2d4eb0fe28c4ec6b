#include "jigsaw/BoardArrange.h"

#include <algorithm>
#include <cmath>

namespace {

// The board never grows beyond this on an axis, whatever is asked of it.
constexpr int64_t kMaxBoardSide = 1 << 24;

int64_t CeilDiv(int64_t a, int64_t b) {
    return b <= 0 ? 0 : (a + b - 1) / b;
}

int32_t MaxSide(const std::vector<TArrangeItem>& Items, bool Groups) {
    int32_t m = 1;
    for (const TArrangeItem& it : Items)
        if (it.Group == Groups) m = std::max({m, it.Box.Width(), it.Box.Height()});
    return m;
}

// Moves Box so that its top-left is at (X, Y).
void MoveTo(TRect& Box, int64_t X, int64_t Y) {
    const int32_t w = Box.Width(), h = Box.Height();
    Box = TRect{int(X), int(Y), int(X + w), int(Y + h)};
}

// Centres Box in the square slot of side S at (X, Y).
void IntoSlot(TRect& Box, int64_t X, int64_t Y, int32_t S) {
    MoveTo(Box, X + (S - Box.Width()) / 2, Y + (S - Box.Height()) / 2);
}

} // namespace

int32_t ArrangeGap(int32_t MaxSide) {
    return std::max(4, MaxSide / 8);
}

void ArrangeEdgeRing(std::vector<TArrangeItem>& Items, int32_t& BoardWidth, int32_t& BoardHeight,
                     const TRect& Picture) {
    // The eight places of the ring: four corners, four sides.
    enum { kTL, kTR, kBL, kBR, kTop, kBottom, kLeft, kRight };
    std::vector<size_t> place[8];
    int32_t side = 1;
    for (size_t i = 0; i < Items.size(); ++i) {
        const uint8_t s = Items[i].Sides;
        if (Items[i].Group || s == 0) continue;
        side = std::max({side, Items[i].Box.Width(), Items[i].Box.Height()});
        const bool top = s & kSideTop, bottom = s & kSideBottom, left = s & kSideLeft, right = s & kSideRight;
        int k = kRight;
        if (top && left)
            k = kTL;
        else if (top && right)
            k = kTR;
        else if (bottom && left)
            k = kBL;
        else if (bottom && right)
            k = kBR;
        else if (top)
            k = kTop;
        else if (bottom)
            k = kBottom;
        else if (left)
            k = kLeft;
        // one piece a corner; a second one (a grid one cell high) waits on a side
        if (k <= kBR && !place[k].empty()) k = top ? kTop : kBottom;
        place[k].push_back(i);
    }
    bool any = false;
    for (const auto& p : place)
        any = any || !p.empty();
    if (!any) return;
    const int64_t s = side + ArrangeGap(side);
    // in the order they lie along their side, so the ring keeps the player's own sorting
    auto along = [&](std::vector<size_t>& v, bool horizontal) {
        std::stable_sort(v.begin(), v.end(), [&](size_t a, size_t b) {
            return horizontal ? Items[a].Box.Left < Items[b].Box.Left : Items[a].Box.Top < Items[b].Box.Top;
        });
    };
    along(place[kTop], true);
    along(place[kBottom], true);
    along(place[kLeft], false);
    along(place[kRight], false);
    const int64_t cTop = int64_t(place[kTop].size()), cBottom = int64_t(place[kBottom].size());
    const int64_t cLeft = int64_t(place[kLeft].size()), cRight = int64_t(place[kRight].size());

    // Room beside the picture, in whole slots; at least one layer everywhere
    // (when the picture reaches the top or left edge, the ring lies over it
    // there: the board grows only to the right and down).
    const bool noPicture = Picture.IsEmpty();
    const int64_t roomTop = noPicture ? kMaxBoardSide : std::max<int64_t>(1, Picture.Top / s);
    const int64_t roomLeft = noPicture ? kMaxBoardSide : std::max<int64_t>(1, Picture.Left / s);
    int64_t W = std::max<int64_t>(BoardWidth, 0), H = std::max<int64_t>(BoardHeight, 0);
    int64_t perRow = 1, perCol = 1, dTop = 1, dBottom = 1, dRight = 1;
    for (int round = 0; round < 64; ++round) {
        perRow = std::max<int64_t>(1, W / s - 2);
        dTop = std::max<int64_t>(1, CeilDiv(cTop, perRow));
        dBottom = std::max<int64_t>(1, CeilDiv(cBottom, perRow));
        perCol = std::max<int64_t>(1, H / s - dTop - dBottom);
        dRight = std::max<int64_t>(1, CeilDiv(cRight, perCol));
        // three slots across, and a slot between the top and bottom layers
        int64_t needW = 3 * s, needH = (dTop + dBottom + 1) * s;
        // the top layers within the room above the picture: longer rows
        needW = std::max(needW, (CeilDiv(cTop, roomTop) + 2) * s);
        needW = std::max(needW, (CeilDiv(cBottom, roomTop) + 2) * s);
        // the left and right columns within the room left of the picture
        needH = std::max(needH, (CeilDiv(cLeft, roomLeft) + dTop + dBottom) * s);
        needH = std::max(needH, (CeilDiv(cRight, roomLeft) + dTop + dBottom) * s);
        if (!noPicture) {
            needW = std::max(needW, int64_t(Picture.Right) + dRight * s);
            needH = std::max(needH, int64_t(Picture.Bottom) + dBottom * s);
        }
        needW = std::min(needW, kMaxBoardSide);
        needH = std::min(needH, kMaxBoardSide);
        if (needW <= W && needH <= H) break;
        W = std::max(W, needW);
        H = std::max(H, needH);
    }
    BoardWidth = int32_t(W);
    BoardHeight = int32_t(H);

    auto corner = [&](int k, int64_t x, int64_t y) {
        for (size_t i : place[k])
            IntoSlot(Items[i].Box, x, y, int32_t(s));
    };
    corner(kTL, 0, 0);
    corner(kTR, W - s, 0);
    corner(kBL, 0, H - s);
    corner(kBR, W - s, H - s);
    // row j of layer k, counted from the board's edge inwards
    for (int64_t n = 0; n < cTop; ++n)
        IntoSlot(Items[place[kTop][size_t(n)]].Box, s * (1 + n % perRow), s * (n / perRow), int32_t(s));
    for (int64_t n = 0; n < cBottom; ++n)
        IntoSlot(Items[place[kBottom][size_t(n)]].Box, s * (1 + n % perRow), H - s * (1 + n / perRow),
                 int32_t(s));
    for (int64_t n = 0; n < cLeft; ++n)
        IntoSlot(Items[place[kLeft][size_t(n)]].Box, s * (n / perCol), s * (dTop + n % perCol), int32_t(s));
    for (int64_t n = 0; n < cRight; ++n)
        IntoSlot(Items[place[kRight][size_t(n)]].Box, W - s * (1 + n / perCol), s * (dTop + n % perCol),
                 int32_t(s));
}

void ArrangeGather(std::vector<TArrangeItem>& Items, TPoint At, int32_t BoardWidth, int32_t BoardHeight) {
    if (Items.empty()) return;
    const int32_t pieceSide = MaxSide(Items, false);
    const int64_t s = pieceSide + ArrangeGap(pieceSide);
    std::vector<size_t> loose, groups;
    for (size_t i = 0; i < Items.size(); ++i)
        (Items[i].Group ? groups : loose).push_back(i);
    // the pieces in a square grid, top-left at (0, 0) for now
    const int64_t cols = std::max<int64_t>(1, int64_t(std::ceil(std::sqrt(double(loose.size())))));
    for (size_t n = 0; n < loose.size(); ++n)
        IntoSlot(Items[loose[n]].Box, s * (int64_t(n) % cols), s * (int64_t(n) / cols), int32_t(s));
    int64_t blockW = loose.empty() ? 0 : s * std::min<int64_t>(cols, int64_t(loose.size()));
    int64_t y = loose.empty() ? 0 : s * CeilDiv(int64_t(loose.size()), cols);
    // the groups below it, in rows about as wide as the whole would be square
    if (!groups.empty()) {
        const int32_t gap = ArrangeGap(MaxSide(Items, true));
        double area = double(blockW) * double(y);
        int64_t widest = blockW;
        for (size_t i : groups) {
            area += double(Items[i].Box.Width() + gap) * double(Items[i].Box.Height() + gap);
            widest = std::max<int64_t>(widest, Items[i].Box.Width() + gap);
        }
        const int64_t rowWidth = std::max(widest, int64_t(std::sqrt(area)));
        std::stable_sort(groups.begin(), groups.end(),
                         [&](size_t a, size_t b) { return Items[a].Box.Height() > Items[b].Box.Height(); });
        int64_t x = 0, rowHeight = 0;
        for (size_t i : groups) {
            TRect& b = Items[i].Box;
            if (x > 0 && x + b.Width() + gap > rowWidth) {
                y += rowHeight;
                x = rowHeight = 0;
            }
            MoveTo(b, x, y);
            x += b.Width() + gap;
            rowHeight = std::max<int64_t>(rowHeight, b.Height() + gap);
            blockW = std::max(blockW, x);
        }
        y += rowHeight;
    }
    // the block centred on At, and inside the board where it fits
    int64_t left = int64_t(At.X) - blockW / 2, top = int64_t(At.Y) - y / 2;
    left = std::max<int64_t>(0, std::min<int64_t>(left, int64_t(BoardWidth) - blockW));
    top = std::max<int64_t>(0, std::min<int64_t>(top, int64_t(BoardHeight) - y));
    for (TArrangeItem& it : Items)
        MoveTo(it.Box, it.Box.Left + left, it.Box.Top + top);
}

void ArrangeScatter(std::vector<TArrangeItem>& Items, const std::vector<TRect>& Occupied, int32_t& BoardWidth,
                    int32_t& BoardHeight, const std::function<int32_t(int32_t)>& Random) {
    if (Items.empty()) return;
    int32_t side = 1;
    for (const TArrangeItem& it : Items)
        side = std::max({side, it.Box.Width(), it.Box.Height()});
    const int32_t gap = ArrangeGap(side);
    const int64_t s = side + gap;
    int64_t W = std::max<int64_t>(BoardWidth, s), H = std::max<int64_t>(BoardHeight, 0);
    const int64_t count = int64_t(Items.size());
    std::vector<int64_t> free;
    for (;;) {
        const int64_t nx = W / s, ny = H / s;
        std::vector<uint8_t> taken(size_t(nx * ny), 0);
        for (const TRect& r : Occupied) {
            if (r.IsEmpty()) continue;
            // every slot the rectangle touches
            const int64_t x0 = std::max<int64_t>(0, r.Left / s),
                          x1 = std::min<int64_t>(nx - 1, (r.Right - 1) / s);
            const int64_t y0 = std::max<int64_t>(0, r.Top / s),
                          y1 = std::min<int64_t>(ny - 1, (r.Bottom - 1) / s);
            if (r.Right <= 0 || r.Bottom <= 0) continue;
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t x = x0; x <= x1; ++x)
                    taken[size_t(y * nx + x)] = 1;
        }
        free.clear();
        for (int64_t i = 0; i < nx * ny; ++i)
            if (!taken[size_t(i)]) free.push_back(i);
        if (int64_t(free.size()) >= count || H >= kMaxBoardSide) break;
        H = std::min(kMaxBoardSide, H + s * std::max<int64_t>(1, CeilDiv(count - int64_t(free.size()), nx)));
    }
    BoardWidth = int32_t(W);
    BoardHeight = int32_t(H);
    const int64_t nx = W / s;
    // a random slot for each item: the first picks of a shuffle
    const size_t n = std::min(free.size(), Items.size());
    for (size_t i = 0; i < n; ++i) {
        std::swap(free[i], free[i + size_t(Random(int32_t(free.size() - i)))]);
        TRect& b = Items[i].Box;
        const int64_t x = s * (free[i] % nx) + gap / 2, y = s * (free[i] / nx) + gap / 2;
        // anywhere inside the slot's own room, so the spread does not look ruled
        const int32_t jx = Random(int32_t(s - gap - b.Width() + 1)),
                      jy = Random(int32_t(s - gap - b.Height() + 1));
        MoveTo(b, x + jx, y + jy);
    }
}
