// The board's aids for photo puzzles: the undo history of its changes, the
// arranging commands and the spread at a drop. A board whose view is off (a package game) does
// none of this: its play stays as it always was.
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <tuple>

#include "framework/uQXFunc.h"
#include "jigsaw/BoardArrange.h"
#include "jigsaw/uQXJigsawBoard.h"

// ---------------------------------------------------------------- history

void TQXCustomJigsawBoard::GetPieceStates(TPieceStates& Out) const {
    Out.resize(size_t(PieceCount()));
    size_t i = 0;
    ForEachPiece([&](const TPiece& p) { Out[i++] = TPieceState{p.X, p.Y, p.Rotation, p.Joined, p.Tray}; });
}

void TQXCustomJigsawBoard::ApplyPieceStates(const TPieceStates& States, bool Won) {
    if (States.size() != size_t(PieceCount())) return;
    EndJoinFlash();
    size_t i = 0;
    ForEachPiece([&](TPiece& p) {
        const TPieceState& s = States[i++];
        p.X = s.X;
        p.Y = s.Y;
        p.Rotation = NoRotation ? 0 : uint8_t(s.Rotation & 3);
        p.Joined = s.Joined;
        // only a move between tray and board shows or hides a piece (the
        // edges-only view hides pieces of its own)
        if (p.Tray != s.Tray) p.Visible = s.Tray == 0;
        p.Tray = s.Tray;
    });
    PositionsChanged();
    FWon = Won;
    TakeBaseline();
    Repaint();
    PuzzleChanged();
}

void TQXCustomJigsawBoard::SetWon(bool Value) {
    FWon = Value;
    TakeBaseline();
}

void TQXCustomJigsawBoard::TakeBaseline() {
    if (!FViewEnabled) return;
    GetPieceStates(FBefore);
    FWonBefore = FWon;
}

void TQXCustomJigsawBoard::RecordChange() {
    if (!FViewEnabled || IsBusy() || SelectedCount() > 0) return;
    GetPieceStates(FStates);
    if (FBefore.size() == FStates.size()) FHistory.Record(FBefore, FStates, FWonBefore, FWon);
    std::swap(FBefore, FStates);
    FWonBefore = FWon;
}

void TQXCustomJigsawBoard::ViewChanged() {
    if (OnPuzzleChanged) OnPuzzleChanged(this);
}

bool TQXCustomJigsawBoard::AidsReady() const {
    return FViewEnabled && RunState() == lsRunning && PieceCount() > 0 && !IsBusy() && SelectedCount() == 0;
}

bool TQXCustomJigsawBoard::StepHistory(bool Forward) {
    if (!AidsReady()) return false;
    // a change not yet recorded (a turn that has just ended) is the one undone
    RecordChange();
    GetPieceStates(FStates);
    bool won = FWon;
    if (!(Forward ? FHistory.Redo(FStates, won) : FHistory.Undo(FStates, won))) return false;
    ApplyPieceStates(FStates, won);
    return true;
}

bool TQXCustomJigsawBoard::ApplyStep(const TPieceStates& After) {
    if (!AidsReady() || After.size() != size_t(PieceCount())) return false;
    RecordChange();
    FHistory.Record(FBefore, After, FWon, FWon);
    ApplyPieceStates(After, FWon);
    return true;
}

bool TQXCustomJigsawBoard::PutBack() {
    if (!FViewEnabled || IsBusy() || SelectedCount() == 0) return false;
    FKeyCarrying = false;
    ForEachPiece([](TPiece& p) { p.Selected = false; });
    FlagsChanged();
    // the state the pick-up recorded
    const TPieceStates before = FBefore;
    ApplyPieceStates(before, FWonBefore);
    return true;
}

bool TQXCustomJigsawBoard::Undo() {
    return StepHistory(false);
}

bool TQXCustomJigsawBoard::Redo() {
    return StepHistory(true);
}

// ---------------------------------------------------------------- arranging

void TQXCustomJigsawBoard::GrowBoard(int32_t Width, int32_t Height) {
    if (Width > FBoardWidth || Height > FBoardHeight)
        SetBoardSize(std::max(FBoardWidth, Width), std::max(FBoardHeight, Height));
}

bool TQXCustomJigsawBoard::Loose(const TPiece& P) {
    if (!P.Joined) return true;
    TPiece* nb[4];
    const int n = Neighbours(P, nb);
    for (int i = 0; i < n; ++i)
        if (IsConnected(P, *nb[i])) return false;
    return true;
}

namespace {

TRect ImageBox(const TPiece& P) {
    return TRect{P.X, P.Y, P.X + P.ImageWidth(P.Rotation), P.Y + P.ImageHeight(P.Rotation)};
}

std::vector<TRect> Boxes(const std::vector<TArrangeItem>& Items) {
    std::vector<TRect> out;
    out.reserve(Items.size());
    for (const TArrangeItem& it : Items)
        out.push_back(it.Box);
    return out;
}

} // namespace

void TQXCustomJigsawBoard::PlaceArranged(const std::vector<TRect>& Before,
                                         const std::vector<TArrangeItem>& Items,
                                         const std::vector<std::vector<int32_t>>& Members) {
    EndJoinFlash();
    FVisited.assign(size_t(PieceCount()), 0);
    for (size_t i = 0; i < Items.size(); ++i) {
        // a group keeps its shape: every member moves as its box moved
        const int32_t dx = Items[i].Box.Left - Before[i].Left, dy = Items[i].Box.Top - Before[i].Top;
        for (int32_t c : Members[i]) {
            TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
            p.X += dx;
            p.Y += dy;
            PieceMoved(p);
            FVisited[size_t(c)] = 1;
        }
    }
    // what was arranged lies on top, in the order it had
    std::stable_partition(FZOrder.begin(), FZOrder.end(),
                          [&](const TZEntry& e) { return FVisited[size_t(e.Row) * FColCount + e.Col] != 0; });
    FRankStale = true;
    Repaint();
    PuzzleChanged();
}

void TQXCustomJigsawBoard::EdgesToBorder() {
    if (!AidsReady()) return;
    RecordChange();
    std::vector<TArrangeItem> items;
    std::vector<std::vector<int32_t>> members;
    // only the border cells: the rest of the grid is never looked at
    auto add = [&](int32_t c, int32_t r) {
        TPiece& p = Piece(c, r);
        if (!p.Visible || !Loose(p)) return;
        uint8_t sides = 0;
        if (r == 0) sides |= kSideTop;
        if (r == FRowCount - 1) sides |= kSideBottom;
        if (c == 0) sides |= kSideLeft;
        if (c == FColCount - 1) sides |= kSideRight;
        items.push_back(TArrangeItem{ImageBox(p), false, sides});
        members.push_back({r * FColCount + c});
    };
    for (int32_t r = 0; r < FRowCount; ++r)
        for (int32_t c = 0; c < FColCount;
             c += (r == 0 || r == FRowCount - 1) ? 1 : std::max(1, FColCount - 1))
            add(c, r);
    if (items.empty()) return;
    const TRect picture{PictureOrigin.X, PictureOrigin.Y, PictureOrigin.X + CellWidth * FColCount,
                        PictureOrigin.Y + CellHeight * FRowCount};
    const std::vector<TRect> before = Boxes(items);
    int32_t w = FBoardWidth, h = FBoardHeight;
    ArrangeEdgeRing(items, w, h, picture);
    GrowBoard(w, h);
    PlaceArranged(before, items, members);
}

TPoint TQXCustomJigsawBoard::Pointer() const {
    if (FPointer.X != INT32_MIN) return FPointer;
    return TPoint{int(std::lrint(FView.CentreX)), int(std::lrint(FView.CentreY))};
}

void TQXCustomJigsawBoard::GatherMarked(TPoint At) {
    if (!AidsReady() || MarkedCount() == 0) return;
    RecordChange();
    std::vector<TArrangeItem> items;
    std::vector<std::vector<int32_t>> members;
    std::vector<uint8_t> seen(size_t(PieceCount()), 0);
    // the marked pieces row by row, without a walk of the others
    const std::vector<int32_t> flagged = FlaggedCells();
    for (const int32_t cell : flagged) {
        TPiece& p = CellPiece(cell);
        if (!p.Marked || !p.Visible || seen[size_t(cell)]) continue;
        // a marked piece of a group brings the whole group along
        CollectGroup(p, seen);
        TRect box{};
        for (int32_t m : FPending)
            box = UnionRect(box, ImageBox(CellPiece(m)));
        items.push_back(TArrangeItem{box, FPending.size() > 1, 0});
        members.push_back(FPending);
    }
    const std::vector<TRect> before = Boxes(items);
    ArrangeGather(items, At, FBoardWidth, FBoardHeight);
    PlaceArranged(before, items, members);
}

void TQXCustomJigsawBoard::ScatterLoose() {
    if (!AidsReady()) return;
    RecordChange();
    std::vector<TArrangeItem> items;
    std::vector<std::vector<int32_t>> members;
    std::vector<TRect> occupied;
    for (int32_t r = 0; r < FRowCount; ++r)
        for (int32_t c = 0; c < FColCount; ++c) {
            TPiece& p = Piece(c, r);
            if (!p.Visible) continue;
            if (Loose(p)) {
                items.push_back(TArrangeItem{ImageBox(p), false, 0});
                members.push_back({r * FColCount + c});
            } else {
                occupied.push_back(ImageBox(p));
            }
        }
    if (items.empty()) return;
    const std::vector<TRect> before = Boxes(items);
    int32_t w = FBoardWidth, h = FBoardHeight;
    ArrangeScatter(items, occupied, w, h, [](int32_t n) { return n > 0 ? StandardFunc().Random(n) : 0; });
    GrowBoard(w, h);
    PlaceArranged(before, items, members);
}

// ---------------------------------------------------------------- the spread at a drop

namespace {

// Pieces moved aside by one drop at most: a drop over a pile shows the
// pile's top, it does not deal the pile out again.
constexpr size_t kMaxSpread = 8;

} // namespace

void TQXCustomJigsawBoard::SpreadAfterDrop(const std::vector<int32_t>& Dropped) {
    if (!FViewEnabled || Dropped.empty()) return;
    std::vector<uint8_t> dropped(size_t(PieceCount()), 0);
    TRect area;
    int64_t sx = 0, sy = 0;
    for (int32_t c : Dropped) {
        dropped[size_t(c)] = 1;
        const TRect b = ImageBox(FPieces[size_t(c / FColCount)][size_t(c % FColCount)]);
        area = UnionRect(area, b);
        sx += (b.Left + b.Right) / 2;
        sy += (b.Top + b.Bottom) / 2;
    }
    const TPoint middle{int32_t(sx / int64_t(Dropped.size())), int32_t(sy / int64_t(Dropped.size()))};
    // the pieces under the drop, the topmost first: what shows most of
    // them is looked at first
    std::vector<TPiece*> under;
    for (const TZEntry& e : FZOrder) {
        TPiece& p = FPieces[e.Row][e.Col];
        if (dropped[size_t(e.Row) * FColCount + e.Col] || !p.Visible || p.Tray != 0 || p.AutoMoving) continue;
        if (!IntersectRect(ImageBox(p), area).IsEmpty() && Loose(p)) under.push_back(&p);
    }
    size_t moved = 0;
    for (TPiece* p : under) {
        if (moved == kMaxSpread) break;
        const TRect b = ImageBox(*p);
        if (NudgeAside(*p, dropped,
                       TPoint{(b.Left + b.Right) / 2 - middle.X, (b.Top + b.Bottom) / 2 - middle.Y}))
            ++moved;
    }
}

bool TQXCustomJigsawBoard::NudgeAside(TPiece& P, const std::vector<uint8_t>& Dropped, TPoint Away) {
    const TRect b = ImageBox(P);
    const int32_t w = b.Width(), h = b.Height();
    if (w <= 0 || h <= 0) return false;
    // Everything on a grid of an eighth of the piece: its own pixels, the
    // drop's and the other pieces' at each cell's middle, around it as far
    // as it may move.
    const int32_t step = std::max(1, std::min(w, h) / 8);
    const int32_t n = (2 * std::max(w, h) + step - 1) / step; // steps each way
    const int32_t pw = (w + step - 1) / step, ph = (h + step - 1) / step;
    const int32_t gw = 2 * n + pw, gh = 2 * n + ph;
    const TRect span{b.Left - n * step, b.Top - n * step, b.Left + (n + pw) * step, b.Top + (n + ph) * step};
    std::vector<TPiece*> over, others;
    int32_t cell = 0;
    ForEachPiece([&](TPiece& q) {
        const int32_t c = cell++;
        if (&q == &P || !q.Visible || q.Tray != 0 || IntersectRect(ImageBox(q), span).IsEmpty()) return;
        (Dropped[size_t(c)] ? over : others).push_back(&q);
    });
    auto hits = [&](const std::vector<TPiece*>& Pieces, int32_t X, int32_t Y) {
        for (TPiece* q : Pieces)
            if (PieceHit(*q, X, Y)) return true;
        return false;
    };
    std::vector<int32_t> own; // P's cells, as offsets into the grids
    size_t hidden = 0;
    for (int32_t v = 0; v < ph; ++v)
        for (int32_t u = 0; u < pw; ++u) {
            const int32_t x = b.Left + u * step + step / 2, y = b.Top + v * step + step / 2;
            if (!PieceHit(P, x, y)) continue;
            own.push_back((n + v) * gw + n + u);
            hidden += hits(over, x, y);
        }
    // most pieces under a drop show enough: they are left before the grids
    // around them are made
    if (own.empty() || double(hidden) < kBuriedShare * double(own.size())) return false;
    std::vector<uint8_t> gridOver(size_t(gw) * size_t(gh)), gridOthers(size_t(gw) * size_t(gh));
    for (int32_t j = 0; j < gh; ++j)
        for (int32_t i = 0; i < gw; ++i) {
            const int32_t x = span.Left + i * step + step / 2, y = span.Top + j * step + step / 2;
            gridOver[size_t(j) * size_t(gw) + size_t(i)] = hits(over, x, y);
            gridOthers[size_t(j) * size_t(gw) + size_t(i)] = hits(others, x, y);
        }
    // the share of P that Grid covers with P moved by (DI, DJ) steps
    auto share = [&](const std::vector<uint8_t>& Grid, int32_t DI, int32_t DJ) {
        size_t covered = 0;
        for (int32_t o : own)
            covered += Grid[size_t(o + DJ * gw + DI)];
        return double(covered) / double(own.size());
    };
    // The nearest place that shows it, clear of other pieces first; of
    // places as near, the one most away from the drop.
    struct TPlace {
        bool Blocked;
        int64_t Distance, Toward; // squared steps; minus the steps away
        int32_t DI, DJ;
        auto Key() const { return std::tuple(Blocked, Distance, Toward); }
    };
    std::optional<TPlace> best;
    for (int32_t dj = -n; dj <= n; ++dj)
        for (int32_t di = -n; di <= n; ++di) {
            if (!FitsOnBoard(P, P.X + di * step, P.Y + dj * step, P.Rotation) ||
                share(gridOver, di, dj) > kShownShare)
                continue;
            const TPlace at{share(gridOthers, di, dj) > kShownShare, int64_t(di) * di + int64_t(dj) * dj,
                            -(int64_t(di) * Away.X + int64_t(dj) * Away.Y), di, dj};
            if (!best || at.Key() < best->Key()) best = at;
        }
    if (!best) return false;
    P.X += best->DI * step;
    P.Y += best->DJ * step;
    return true;
}
