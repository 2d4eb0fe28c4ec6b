// The board's indexes (the grid of piece places, the stacking ranks, the
// flagged pieces) against plain walks of every piece, through random play:
// drags that join, turns, marks, bands, changes from outside, a growing board.
#include <algorithm>
#include <random>
#include <set>

#include "BoardTestSupport.h"

namespace {

TRect Box(const TPiece& P) {
    return TRect{P.X, P.Y, P.X + P.ImageWidth(P.Rotation), P.Y + P.ImageHeight(P.Rotation)};
}

bool Meets(const TRect& A, const TRect& B) {
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

class BoardIndexTest : public ViewBoardTest {
protected:
    static constexpr int kCols = 8, kRows = 6, kCW = 40, kCH = 30;
    std::mt19937 Random{7};
    bool WithView = false;

    int Uniform(int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Random); }
    int Cell(const TPiece& P) const { return P.Row * kCols + P.Col; }
    const TPiece& At(int Cell) const { return std::as_const(*Board).Piece(Cell % kCols, Cell / kCols); }

    // Board point to the client point the input takes.
    TPoint Client(int BX, int BY) const {
        if (!WithView) return TPoint{BX, BY};
        return ViewBoardTest::At(BX + 0.5, BY + 0.5);
    }
    TPoint ToBoard(TPoint C) const { return Board->ClientToBoard(C); }

    const TPiece* ScanHit(int X, int Y) {
        // read without the mutable accessors, which would make the board
        // build its indexes anew
        for (const TZEntry& e : Board->ZOrder()) {
            TPiece& p = const_cast<TPiece&>(At(e.Row * kCols + e.Col));
            if (p.Visible && Board->PieceHit(p, X, Y)) return &p;
        }
        return nullptr;
    }

    // A group walk as the board's marking and picking up make it: the piece,
    // then each connected neighbour above, below, left and right in turn,
    // each one brought to the front of Order when it is reached.
    void WalkGroup(int Cell, bool VisibleOnly, std::set<int>& Seen, TZPos& Order) {
        const TPiece& p = At(Cell);
        if ((VisibleOnly && !p.Visible) || !Seen.insert(Cell).second) return;
        const TZEntry e{uint16_t(p.Col), uint16_t(p.Row)};
        if (const auto it = std::find(Order.begin(), Order.end(), e); it != Order.end()) {
            Order.erase(it);
            Order.insert(Order.begin(), e);
        }
        if (!p.Joined) return;
        const int near[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (const auto& d : near) {
            const int c = p.Col + d[0], r = p.Row + d[1];
            if (c >= 0 && r >= 0 && c < kCols && r < kRows && Board->IsConnected(p, At(r * kCols + c)))
                WalkGroup(r * kCols + c, VisibleOnly, Seen, Order);
        }
    }

    // What a band marks (the pieces whose middle lies in it, from the bottom
    // of the stack up, each with its group) and the stacking order after it.
    std::set<int> ScanBand(int X1, int Y1, int X2, int Y2, TZPos& Order) {
        const int l = std::min(X1, X2), r = std::max(X1, X2), t = std::min(Y1, Y2), b = std::max(Y1, Y2);
        std::set<int> out;
        Order = Board->ZOrder();
        const TZPos before = Order;
        for (size_t i = before.size(); i-- > 0;) {
            const int c = before[i].Row * kCols + before[i].Col;
            const TPiece& p = At(c);
            const int cx = p.X + p.ImageWidth(p.Rotation) / 2, cy = p.Y + p.ImageHeight(p.Rotation) / 2;
            if (p.Visible && l <= cx && cx <= r && t <= cy && cy <= b) WalkGroup(c, true, out, Order);
        }
        return out;
    }

    void ExpectIndexesAsScans(const std::string& Step) {
        SCOPED_TRACE(Step);
        const int w = Board->BoardWidth(), h = Board->BoardHeight();
        for (int i = 0; i < 30; ++i) {
            const int x = Uniform(-20, w + 20), y = Uniform(-20, h + 20);
            // the scan's pointer, not the index's: both must name the same piece
            const TPiece* expected = ScanHit(x, y);
            ASSERT_EQ(Board->HitTest(x, y), expected) << "hit at " << x << "," << y;
        }
        for (int i = 0; i < 8; ++i) {
            const int x = Uniform(-30, w), y = Uniform(-30, h);
            const TRect area{x, y, x + Uniform(1, w / 2), y + Uniform(1, h / 2)};
            std::vector<int32_t> got;
            Board->CellsIn(area, got);
            std::sort(got.begin(), got.end());
            std::vector<int32_t> want;
            for (int c = 0; c < kCols * kRows; ++c)
                if (Meets(Box(At(c)), area)) want.push_back(c);
            ASSERT_EQ(got, want) << "cells in " << area.Left << "," << area.Top;
        }
        const TZPos& order = Board->ZOrder();
        for (int c = 0; c < kCols * kRows; ++c) {
            const auto it =
                std::find(order.begin(), order.end(), TZEntry{uint16_t(c % kCols), uint16_t(c / kCols)});
            ASSERT_EQ(Board->StackRank(c), it == order.end() ? -1 : int(it - order.begin()))
                << "rank of " << c;
        }
        std::vector<int32_t> flagged;
        int selected = 0, marked = 0, rotating = 0, moving = 0;
        for (int c = 0; c < kCols * kRows; ++c) {
            const TPiece& p = At(c);
            if (p.Selected || p.Marked || p.Rotating || p.AutoMoving) flagged.push_back(c);
            selected += p.Selected, marked += p.Marked, rotating += p.Rotating, moving += p.AutoMoving;
        }
        ASSERT_EQ(Board->FlaggedCells(), flagged);
        ASSERT_EQ(Board->SelectedCount(), selected);
        ASSERT_EQ(Board->MarkedCount(), marked);
        ASSERT_EQ(Board->RotatingCount(), rotating);
        ASSERT_EQ(Board->AutoMovingCount(), moving);
    }

    void FinishTurns() {
        for (int i = 0; i < 20 && Board->RotatingCount() > 0; ++i)
            Tick();
    }

    // A visible piece's middle, or false when there is none.
    bool SomePiece(int& X, int& Y, int& Cell) {
        for (int tries = 0; tries < 20; ++tries) {
            Cell = Uniform(0, kCols * kRows - 1);
            const TPiece& p = At(Cell);
            if (!p.Visible) continue;
            X = p.X + p.ImageWidth(p.Rotation) / 2;
            Y = p.Y + p.ImageHeight(p.Rotation) / 2;
            return true;
        }
        return false;
    }

    void Play(int Steps) {
        TPieces grid = MakeGrid(kCols, kRows, kCW, kCH);
        BoardTest::Play(grid, kCW, kCH);
        if (WithView) View(2 * kW, 2 * kH, 0.5, kW, kH);
        // crowded, so that most points lie on several pieces; spread out
        // on the view's board, so that the cursor's nearest may lie far
        const int spread = WithView ? 1 : 2;
        for (auto& row : Board->Pieces())
            for (TPiece& p : row) {
                p.X = Uniform(0, Board->BoardWidth() / spread - kCW);
                p.Y = Uniform(0, Board->BoardHeight() / spread - kCH);
            }
        ExpectIndexesAsScans("dealt");
        for (int step = 0; step < Steps && !HasFatalFailure(); ++step) {
            int x = 0, y = 0, cell = 0;
            const int kind = Uniform(0, WithView ? 10 : 9);
            std::string what = std::to_string(step) + ": ";
            if (kind <= 3 && SomePiece(x, y, cell)) {
                // a drag, half of them to the exact place beside a neighbour
                what += "drag " + std::to_string(cell);
                int dx = Uniform(-60, 60), dy = Uniform(-60, 60);
                const TPiece& p = At(cell);
                // now and then to the far corner, where a view board grows
                if (kind == 3) dx = Board->BoardWidth() - 10 - x, dy = Board->BoardHeight() - 10 - y;
                if (kind <= 1 && p.Col + 1 < kCols && Board->HitTest(x, y) == &p) {
                    const TPiece& n = At(cell + 1);
                    if (n.Rotation == p.Rotation && p.Rotation == 0) dx = n.X - kCW - p.X, dy = n.Y - p.Y;
                }
                // a loose or grouped piece picked up comes to the front with its group
                const TPoint from = Client(x, y);
                const TPoint pressed = ToBoard(from);
                const TPiece* hit = ScanHit(pressed.X, pressed.Y);
                TZPos order = Board->ZOrder();
                std::set<int> seen;
                if (hit && !hit->Marked) WalkGroup(Cell(*hit), false, seen, order);
                Press(from.X, from.Y);
                ASSERT_EQ(Board->ZOrder(), order) << what;
                for (int k = 1; k <= 3; ++k) {
                    const TPoint to = Client(x + dx * k / 3, y + dy * k / 3);
                    Move(to.X, to.Y);
                }
                const TPoint to = Client(x + dx, y + dy);
                Release(to.X, to.Y);
            } else if (kind == 4 && SomePiece(x, y, cell)) {
                what += "turn " + std::to_string(cell);
                const TPoint at = Client(x, y);
                Press(at.X, at.Y, gmbOther);
                Release(at.X, at.Y, gmbOther);
                FinishTurns();
            } else if (kind == 5 && SomePiece(x, y, cell)) {
                what += "mark " + std::to_string(cell);
                const TPoint at = Client(x, y);
                Press(at.X, at.Y, gmbLeft, gssCtrl);
                Release(at.X, at.Y);
            } else if (kind == 6) {
                // a band from an empty point
                const TPoint a = Client(Uniform(0, Board->BoardWidth()), Uniform(0, Board->BoardHeight()));
                const TPoint b = Client(Uniform(0, Board->BoardWidth()), Uniform(0, Board->BoardHeight()));
                const TPoint ba = ToBoard(a), bb = ToBoard(b);
                if (ScanHit(ba.X, ba.Y)) continue;
                what += "band";
                Press(a.X, a.Y);
                Move(b.X, b.Y);
                TZPos order;
                const std::set<int> expected = ScanBand(ba.X, ba.Y, bb.X, bb.Y, order);
                Release(b.X, b.Y);
                std::set<int> got;
                for (int c = 0; c < kCols * kRows; ++c)
                    if (At(c).Marked) got.insert(c);
                ASSERT_EQ(got, expected) << what;
                ASSERT_EQ(Board->ZOrder(), order) << what;
            } else if (kind == 7) {
                const bool all = Uniform(0, 1);
                what += all ? "mark all" : "unmark all";
                Board->KeyEvent(all ? VK_A : VK_D, gkkKeyDown, 0);
            } else if (kind == 8) {
                // changed from outside, as a restored save or a tray does
                what += "moved from outside";
                TPiece& p = Board->Piece(Uniform(0, kCols - 1), Uniform(0, kRows - 1));
                p.X = Uniform(0, Board->BoardWidth());
                p.Y = Uniform(0, Board->BoardHeight());
                p.Visible = Uniform(0, 3) != 0;
            } else if (kind == 10 && SomePiece(x, y, cell)) {
                // the keyboard cursor walks to the nearest middle within 45
                // degrees of the arrow, else to the nearest that way at all
                const int dirs[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                const int d = Uniform(0, 3), dx = dirs[d][0], dy = dirs[d][1];
                what +=
                    "walk " + std::to_string(cell) + " by " + std::to_string(dx) + "," + std::to_string(dy);
                Board->SetKeyCursor(cell);
                int best = cell, outside = -1;
                int64_t bestD = INT64_MAX, outsideD = INT64_MAX;
                auto middle = [&](const TPiece& p, int64_t& mx, int64_t& my) {
                    mx = p.X + p.ImageWidth(p.Rotation) / 2, my = p.Y + p.ImageHeight(p.Rotation) / 2;
                };
                int64_t ax, ay;
                middle(At(cell), ax, ay);
                for (int c = 0; c < kCols * kRows; ++c) {
                    int64_t bx, by;
                    middle(At(c), bx, by);
                    const int64_t along = (bx - ax) * dx + (by - ay) * dy;
                    const int64_t across = std::abs((bx - ax) * dy) + std::abs((by - ay) * dx);
                    if (c == cell || !At(c).Visible || along <= 0) continue;
                    const int64_t dist = along * along + across * across;
                    if (across <= along && dist < bestD) bestD = dist, best = c;
                    if (across > along && dist < outsideD) outsideD = dist, outside = c;
                }
                if (bestD == INT64_MAX && outside >= 0) best = outside;
                const uint16_t key = dx < 0 ? VK_LEFT : dx > 0 ? VK_RIGHT : dy < 0 ? VK_UP : VK_DOWN;
                Board->KeyEvent(key, gkkKeyDown, 0);
                ASSERT_EQ(Board->KeyCursor(), best) << what;
                Board->SetKeyCursor(-1);
            } else {
                what += "undo";
                Board->Undo();
            }
            ExpectIndexesAsScans(what);
        }
        // the play joined pieces, so groups were carried, turned and marked
        int joined = 0;
        for (int c = 0; c < kCols * kRows; ++c)
            joined += At(c).Joined;
        EXPECT_GT(joined, 4);
    }
};

TEST_F(BoardIndexTest, APackageBoardAnswersAsPlainWalksThroughRandomPlay) {
    Play(300);
}

TEST_F(BoardIndexTest, AViewBoardAnswersAsPlainWalksWhileItGrowsAndIsZoomed) {
    WithView = true;
    Play(300);
    // drops near the edge have grown it
    EXPECT_GT(int64_t(Board->BoardWidth()) * Board->BoardHeight(), int64_t(4) * kW * kH);
}

} // namespace

// The cursor's search widens around it: a piece that meets the first square
// in its corner is not taken while a nearer one lies beyond that square, and
// with nothing in the cone anywhere the nearest on that side is taken.
TEST_F(ViewBoardTest, TheCursorWalksToTheNearestPieceBeyondWhatItLooksAtFirst) {
    struct TCase {
        const char* What;
        TPoint Middles[3]; // the cursor's piece, then two others
        int Expected;
    };
    const TCase cases[] = {
        {"the nearer one beyond the first square", {{100, 100}, {158, 154}, {170, 100}}, 2},
        {"none in the cone: the nearest that way", {{100, 100}, {400, 300}, {300, 520}}, 1},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.What);
        Play(MakeGrid(3, 1, 40, 30), 40, 30);
        View(800, 600, 1, 400, 300);
        for (int c = 0; c < 3; ++c) {
            TPiece& p = P(c, 0);
            p.X = t.Middles[c].X - 20;
            p.Y = t.Middles[c].Y - 15;
        }
        Board->SetKeyCursor(0);
        Board->KeyEvent(VK_RIGHT, gkkKeyDown, 0);
        EXPECT_EQ(Board->KeyCursor(), t.Expected);
    }
}
