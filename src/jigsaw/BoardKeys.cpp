// Keyboard play on a board with a view: a cursor on one piece that walks to
// the nearest piece in a direction, jumps between groups, and picks up,
// carries, turns, marks and drops through the same steps as the mouse.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "gui/uQXGraphicEngine.h"
#include "jigsaw/uQXJigsawBoard.h"

namespace {

// A carried piece moves this many screen pixels per arrow, Shift farther.
constexpr int32_t kCarryStep = 8, kCarryFarStep = 64;
// The view keeps this many screen pixels between the cursor and its edge.
constexpr int32_t kFollowMargin = 24;
constexpr uint16_t kKeyM = 'M', kKeyR = 'R';

// The middle of P's image as turned, in board pixels.
TPoint Middle(const TPiece& P) {
    const int r = P.Rotation & 3;
    return TPoint{int32_t(P.X + P.ImageWidth(r) / 2), int32_t(P.Y + P.ImageHeight(r) / 2)};
}

} // namespace

TPiece* TQXCustomJigsawBoard::CursorPiece() {
    if (FKeyCursor < 0 || FKeyCursor >= PieceCount() || FColCount <= 0) return nullptr;
    return &FPieces[size_t(FKeyCursor / FColCount)][size_t(FKeyCursor % FColCount)];
}

std::string TQXCustomJigsawBoard::KeyCursorText() const {
    if (FKeyCursor < 0 || FKeyCursor >= PieceCount() || FColCount <= 0) return {};
    const int32_t row = FKeyCursor / FColCount + 1, col = FKeyCursor % FColCount + 1;
    const TPiece& p = FPieces[size_t(row - 1)][size_t(col - 1)];
    std::string text = "piece " + std::to_string(FKeyCursor + 1) + " of " + std::to_string(PieceCount()) +
                       ", row " + std::to_string(row) + " column " + std::to_string(col);
    if (FKeyCarrying) text += ", carried";
    if (p.Marked) text += ", marked";
    return text;
}

TRect TQXCustomJigsawBoard::KeyCursorBounds() const {
    if (!FViewEnabled || FKeyCursor < 0 || FKeyCursor >= PieceCount() || FColCount <= 0) return TRect{};
    const TPiece& p = FPieces[size_t(FKeyCursor / FColCount)][size_t(FKeyCursor % FColCount)];
    if (!p.Visible) return TRect{};
    const TRect screen = ScreenRect();
    const TRect r = ZoomedPieceRect(p);
    // the marks stand a little outside the piece, whatever the zoom
    constexpr int32_t kOut = 4;
    return TRect{screen.Left + r.Left - kOut, screen.Top + r.Top - kOut, screen.Left + r.Right + kOut,
                 screen.Top + r.Bottom + kOut};
}

void TQXCustomJigsawBoard::DrawKeyCursor() {
    const TRect b = KeyCursorBounds();
    if (b.IsEmpty() || !FTarget) return;
    // Corner marks, white on a black edge: they show on any picture and
    // leave the piece itself uncovered.
    const int32_t arm = std::clamp(std::min(b.Width(), b.Height()) / 4, 6, 32);
    auto corners = [&](int32_t Inset, int32_t Thick, TColor32 Colour) {
        const int32_t l = b.Left + Inset, t = b.Top + Inset, r = b.Right - Inset, bt = b.Bottom - Inset;
        const int32_t a = arm - Inset;
        FTarget->FillRect(l, t, l + a, t + Thick, Colour);
        FTarget->FillRect(l, t, l + Thick, t + a, Colour);
        FTarget->FillRect(r - a, t, r, t + Thick, Colour);
        FTarget->FillRect(r - Thick, t, r, t + a, Colour);
        FTarget->FillRect(l, bt - Thick, l + a, bt, Colour);
        FTarget->FillRect(l, bt - a, l + Thick, bt, Colour);
        FTarget->FillRect(r - a, bt - Thick, r, bt, Colour);
        FTarget->FillRect(r - Thick, bt - a, r, bt, Colour);
    };
    corners(0, 5, Color32(0, 0, 0));
    corners(1, 3, Color32(255, 255, 255));
    FPainted = UnionRect(FPainted, b);
}

void TQXCustomJigsawBoard::CursorMoved(const TRect& Before) {
    FollowCursor();
    RepaintArea(UnionRect(Before, KeyCursorBounds()));
    if (OnKeyCursorChanged) OnKeyCursorChanged(this);
}

void TQXCustomJigsawBoard::SetKeyCursor(int32_t Cell) {
    if (!FViewEnabled) return;
    const TRect before = KeyCursorBounds();
    FKeyCursor = Cell >= 0 && Cell < PieceCount() ? Cell : -1;
    if (const TPiece* p = CursorPiece()) FPointer = Middle(*p);
    CursorMoved(before);
}

void TQXCustomJigsawBoard::FollowCursor() {
    const TPiece* p = CursorPiece();
    if (!p || Width() <= 0 || Height() <= 0) return;
    const TRect r = ZoomedPieceRect(*p);
    // The distance to pan on one axis: none while it shows, else so that it
    // shows with the margin, its start first when it is larger than the view.
    auto need = [](int32_t Lo, int32_t Hi, int32_t Size) {
        const int32_t m = std::min(kFollowMargin, Size / 4);
        if (Lo < m) return Lo - m;
        if (Hi > Size - m) return std::min(Hi - (Size - m), Lo - m);
        return 0;
    };
    const int32_t dx = need(r.Left, r.Right, Width()), dy = need(r.Top, r.Bottom, Height());
    if (dx == 0 && dy == 0) return;
    // The pan moves the view under carried pieces, not the pieces with the
    // pointer: the keyboard carries them, wherever the mouse is.
    const bool known = FPointerKnown;
    FPointerKnown = false;
    PanBy(dx, dy);
    FPointerKnown = known;
}

bool TQXCustomJigsawBoard::CursorKeyDown(uint16_t Key, TShiftState Shift) {
    if (Shift & (ssCtrl | ssAlt)) return false;
    const bool shift = Shift & ssShift;
    // a mouse release may have put down what the keyboard picked up
    if (FKeyCarrying && SelectedCount() == 0) FKeyCarrying = false;
    if (Key == VK_TAB) {
        if (!FKeyCarrying && !IsBusy() && SelectedCount() == 0) JumpGroup(!shift);
        return true;
    }
    if (!CursorPiece()) return false;
    switch (Key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        const int dx = Key == VK_LEFT ? -1 : Key == VK_RIGHT ? 1 : 0;
        const int dy = Key == VK_UP ? -1 : Key == VK_DOWN ? 1 : 0;
        if (FKeyCarrying)
            KeyCarry(dx, dy, shift);
        else if (SelectedCount() == 0)
            WalkCursor(dx, dy);
        return true;
    }
    case VK_SPACE:
        KeyPickOrDrop();
        return true;
    case kKeyR:
        KeyTurn(shift);
        return true;
    case kKeyM:
        if (TPiece* p = CursorPiece(); p && !FWon && !IsBusy()) {
            // as a Ctrl+click marks the one piece
            EndJoinFlash();
            p->Marked = !p->Marked;
            FlagsChanged();
            BringToFront(*p);
            Repaint();
            if (OnKeyCursorChanged) OnKeyCursorChanged(this);
        }
        return true;
    case VK_ESCAPE:
        if (IsBusy()) return true;
        if (FKeyCarrying) {
            PutBack();
            if (OnKeyCursorChanged) OnKeyCursorChanged(this);
        } else {
            SetKeyCursor(-1);
        }
        return true;
    default:
        return false;
    }
}

void TQXCustomJigsawBoard::WalkCursor(int DX, int DY) {
    const TPiece* from = CursorPiece();
    if (!from) return;
    const TPoint a = Middle(*from);
    // Among the pieces whose middle lies within 45 degrees of the direction,
    // the nearest (the first cell of equals); beyond that cone, the nearest
    // on that side at all.
    int32_t best = -1, bestOutside = -1;
    int64_t bestD = INT64_MAX, bestOutsideD = INT64_MAX;
    auto consider = [&](int32_t c) {
        const TPiece& p = CellPiece(c);
        if (!p.Visible || &p == from) return;
        const TPoint b = Middle(p);
        const int64_t along = int64_t(b.X - a.X) * DX + int64_t(b.Y - a.Y) * DY;
        const int64_t across = std::abs(int64_t(b.X - a.X) * DY) + std::abs(int64_t(b.Y - a.Y) * DX);
        if (along <= 0) return;
        const int64_t d = along * along + across * across;
        if (across <= along) {
            if (d < bestD || (d == bestD && c < best)) bestD = d, best = c;
        } else if (d < bestOutsideD || (d == bestOutsideD && c < bestOutside)) {
            bestOutsideD = d, bestOutside = c;
        }
    };
    // The grid in squares around the cursor that double in size: a piece
    // whose middle lies within R has its image in the square of R, so once
    // the nearest in the cone lies within R no other can be nearer.
    const int64_t reach = 2 * (int64_t(BoardWidth()) + BoardHeight());
    for (int64_t r = std::max({CellWidth, CellHeight, 16});; r *= 2) {
        if (r > reach) {
            // nothing that way near the board: every piece is looked at
            best = bestOutside = -1;
            bestD = bestOutsideD = INT64_MAX;
            for (int32_t c = 0; c < PieceCount(); ++c)
                consider(c);
            break;
        }
        const int32_t rr = int32_t(r);
        FWalkCells.clear();
        CellsIn(TRect{a.X - rr, a.Y - rr, a.X + rr + 1, a.Y + rr + 1}, FWalkCells);
        for (const int32_t c : FWalkCells)
            consider(c);
        if (best >= 0 && bestD <= r * r) break;
    }
    if (best < 0) best = bestOutside;
    if (best >= 0) SetKeyCursor(best);
}

void TQXCustomJigsawBoard::JumpGroup(bool Forward) {
    const int32_t n = PieceCount();
    if (n <= 0) return;
    // Groups in the order of their first cell, row by row: a row-major walk
    // meets each group first at that cell.
    FVisited.assign(size_t(n), 0);
    std::vector<int32_t> heads;
    int32_t current = -1;
    for (int32_t c = 0; c < n; ++c) {
        if (FVisited[size_t(c)]) continue;
        TPiece& p = FPieces[size_t(c / FColCount)][size_t(c % FColCount)];
        CollectGroup(p, FVisited);
        if (!p.Visible) continue;
        if (std::find(FPending.begin(), FPending.end(), FKeyCursor) != FPending.end()) current = c;
        heads.push_back(c);
    }
    if (heads.empty()) return;
    size_t next = 0;
    if (FKeyCursor < 0 || current < 0) {
        // shown for the first time: on the piece nearest the pointer
        const TPoint at = Pointer();
        int64_t bestD = INT64_MAX;
        int32_t best = heads[0], cell = 0;
        ForEachPiece([&](const TPiece& p) {
            const int32_t c = cell++;
            if (!p.Visible) return;
            const TPoint m = Middle(p);
            const int64_t dx = m.X - at.X, dy = m.Y - at.Y;
            if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = c;
        });
        SetKeyCursor(best);
        return;
    }
    const size_t i = size_t(std::find(heads.begin(), heads.end(), current) - heads.begin());
    next = Forward ? (i + 1) % heads.size() : (i + heads.size() - 1) % heads.size();
    SetKeyCursor(heads[next]);
}

void TQXCustomJigsawBoard::KeyPickOrDrop() {
    TPiece* p = CursorPiece();
    if (!p || IsBusy()) return;
    if (FKeyCarrying) {
        // put down as a mouse release does
        FKeyCarrying = false;
        Drop();
        Repaint();
        if (OnKeyCursorChanged) OnKeyCursorChanged(this);
        return;
    }
    if (SelectedCount() > 0 || !p->Visible) return;
    // picked up as a left press on it does
    FPlayed = true;
    EndJoinFlash();
    RecordChange();
    if (MarkedCount() == 0) ClearTransientFlags();
    PickPiece(*p);
    Notify(qxnPlayOnce, sePiecePicked);
    const TPoint m = Middle(*p);
    FLastMouseX = m.X;
    FLastMouseY = m.Y;
    FKeyCarrying = SelectedCount() > 0;
    Repaint();
    if (OnKeyCursorChanged) OnKeyCursorChanged(this);
}

void TQXCustomJigsawBoard::KeyCarry(int DX, int DY, bool Far) {
    if (RotatingCount() > 0) return;
    const double step = (Far ? kCarryFarStep : kCarryStep) / FView.Zoom;
    const int32_t s = std::max<int32_t>(1, int32_t(std::lrint(step)));
    // the pointer's move, in board pixels
    bool handled = false, repaint = false;
    const TRect before = KeyCursorBounds();
    MouseMove(0, FLastMouseX + DX * s, FLastMouseY + DY * s, handled, repaint);
    if (const TPiece* p = CursorPiece()) FPointer = Middle(*p);
    CursorMoved(before);
}

void TQXCustomJigsawBoard::KeyTurn(bool Back) {
    TPiece* p = CursorPiece();
    if (!p || NoRotation || IsBusy() || !p->Visible) return;
    if (!FKeyCarrying && SelectedCount() > 0) return;
    if (!FKeyCarrying) {
        FPlayed = true;
        RecordChange();
    }
    const TPoint m = Middle(*p);
    // Three quarters clockwise about the same point are a quarter back: two
    // at once, the last one shown turning as any turn.
    if (Back)
        for (int i = 0; i < 2; ++i) {
            StartRotation(*p, m.X, m.Y);
            ForEachPiece([this](TPiece& q) { FinishRotation(q); });
        }
    BeginTurn(*p, m.X, m.Y);
    RotationTick(RotatingCount() == 1 ? FAnimationTimer.get() : nullptr);
}
