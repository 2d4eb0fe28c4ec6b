// The aids of photo puzzles on a real board: undoing the move of a large
// group, "edge pieces to the border" on a large puzzle, sending many
// marked pieces to a tray, and a drop over a loose piece that moves it aside. Each is timed by
// itself (manual time); what puts the board back between rounds is not.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "gui/uQXGUIObject.h"
#include "jigsaw/PieceTrays.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "pieces/uRLE.h"

namespace {

constexpr int kCell = 40;

// A Cols x Rows grid of opaque cells at their solved places.
TPieces Grid(int Cols, int Rows) {
    TBitmap32 img(kCell, kCell);
    img.Clear(Color32(120, 140, 160));
    std::vector<uint8_t> coded;
    TRLE::EncodeRuns(img.Bits(), size_t(kCell) * kCell * 4, coded);
    TPieces grid(size_t(Rows), std::vector<TPiece>(size_t(Cols), TPiece{}));
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < Cols; ++c) {
            TPiece& p = grid[size_t(r)][size_t(c)];
            p.Col = c;
            p.Row = r;
            p.Width = p.Height = kCell;
            p.PixelCount = kCell * kCell;
            p.HomeX = p.X = c * kCell;
            p.HomeY = p.Y = r * kCell;
            for (int k = 0; k < 4; ++k) {
                p.Images[size_t(k)] = coded;
                p.ImageSizes[size_t(k)] = int32_t(coded.size());
            }
        }
    return grid;
}

struct TAidsBoard {
    TQXGUIPtr<TQXJigsawBoard> Board = TQXGUIObject::CreateRoot<TQXJigsawBoard>();

    TAidsBoard(int Cols, int Rows, bool Joined) {
        TPieces grid = Grid(Cols, Rows);
        std::mt19937 rnd(3);
        const int w = Cols * kCell * 3, h = Rows * kCell * 3;
        for (auto& row : grid)
            for (TPiece& p : row) {
                p.Joined = Joined;
                if (Joined) {
                    p.X += Cols * kCell;
                    p.Y += Rows * kCell;
                } else {
                    p.X = int(rnd() % unsigned(w - kCell));
                    p.Y = int(rnd() % unsigned(h - kCell));
                }
            }
        Board->SetSize(1280, 800);
        Board->SetPieces(std::move(grid), Cols, Rows);
        Board->CellWidth = Board->CellHeight = kCell;
        Board->PictureOrigin = TPoint{Cols * kCell, Rows * kCell};
        Board->Start();
        Board->Restart();
        Board->EnableView(w, h);
    }
};

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A group of N pieces (the whole puzzle, joined) carried 300 pixels: the
// step undone, then redone for the next round.
void BM_UndoGroupMove(benchmark::State& state) {
    const int n = int(state.range(0));
    const int cols = 40, rows = n / cols;
    TAidsBoard b(cols, rows, true);
    TQXJigsawBoard& board = *b.Board;
    const TPiece& first = board.Piece(0, 0);
    const int x = first.X + kCell / 2, y = first.Y + kCell / 2;
    bool handled = false, repaint = false;
    board.MouseDown(TQXLayerButton::lbLeft, 0, x, y, handled, repaint);
    board.MouseMove(0, x + 300, y + 200, handled, repaint);
    board.MouseUp(TQXLayerButton::lbLeft, 0, x + 300, y + 200, handled, repaint);
    if (board.History().UndoCount() != 1 || board.SelectedCount() != 0) {
        state.SkipWithError("the group move is not one step");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool undone = board.Undo();
        state.SetIterationTime(Seconds(start));
        if (!undone || !board.Redo()) {
            state.SkipWithError("undo or redo refused");
            return;
        }
    }
    state.counters["pieces"] = n;
}
BENCHMARK(BM_UndoGroupMove)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// "Edge pieces to the border" over N loose pieces scattered over the board,
// then undone for the next round.
void BM_EdgesToBorder(benchmark::State& state) {
    const int n = int(state.range(0));
    const int cols = 100, rows = n / cols;
    TAidsBoard b(cols, rows, false);
    TQXJigsawBoard& board = *b.Board;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        board.EdgesToBorder();
        state.SetIterationTime(Seconds(start));
        if (!board.Undo()) {
            state.SkipWithError("nothing was arranged");
            return;
        }
    }
    state.counters["edge pieces"] = 2 * (cols + rows) - 4;
}
BENCHMARK(BM_EdgesToBorder)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond);

// N marked loose pieces (of a puzzle twice that size) sent to a tray as one
// step, then undone and marked again for the next round.
void BM_SendMarkedToTray(benchmark::State& state) {
    const int n = int(state.range(0));
    const int cols = 50, rows = 2 * n / cols;
    TAidsBoard b(cols, rows, false);
    TQXJigsawBoard& board = *b.Board;
    TPieceTrays trays;
    auto mark = [&] {
        for (int r = 0; r < rows; r += 2)
            for (int c = 0; c < cols; ++c)
                board.Piece(c, r).Marked = true;
    };
    for (auto _ : state) {
        mark();
        const auto start = std::chrono::steady_clock::now();
        const bool sent = trays.SendMarked(board, 1);
        state.SetIterationTime(Seconds(start));
        if (!sent || !board.Undo()) {
            state.SkipWithError("nothing was sent");
            return;
        }
    }
    state.counters["pieces"] = n;
}
BENCHMARK(BM_SendMarkedToTray)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The keyboard cursor over N loose pieces: an arrow walks to the nearest
// piece that way and Tab to the next group, each a walk of every piece.
void BM_KeyCursorStep(benchmark::State& state) {
    const int n = int(state.range(0));
    const int cols = 40, rows = n / cols;
    TAidsBoard b(cols, rows, false);
    TQXJigsawBoard& board = *b.Board;
    const uint16_t keys[] = {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP, VK_TAB};
    board.KeyEvent(VK_TAB, gkkKeyDown, 0);
    size_t k = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        board.KeyEvent(keys[k++ % 5], gkkKeyDown, 0);
        state.SetIterationTime(Seconds(start));
    }
    if (board.KeyCursor() < 0) state.SkipWithError("no cursor");
    state.counters["pieces"] = n;
}
BENCHMARK(BM_KeyCursorStep)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

// One piece put down over most of another among N loose pieces: the drop
// (its snap search, and with the spread on the piece under it moved aside)
// is timed; the undo that puts both back for the next round is not.
void BM_DropBurying(benchmark::State& state) {
    const int n = int(state.range(0));
    const int cols = 40, rows = n / cols;
    TAidsBoard b(cols, rows, false);
    TQXJigsawBoard& board = *b.Board;
    board.SpreadBuried = state.range(1) != 0;
    // a piece under nothing else, and one to drop over it
    TPiece& under = board.Piece(7, 3);
    TPiece& carried = board.Piece(cols - 3, rows - 5);
    board.BringToFront(under);
    board.BringToFront(carried);
    const TPoint from{carried.X + kCell / 2, carried.Y + kCell / 2};
    const TPoint to{under.X + kCell / 2 + 3, under.Y + kCell / 2 + 2};
    const int ux = under.X, uy = under.Y;
    bool handled = false, repaint = false;
    for (auto _ : state) {
        board.MouseDown(TQXLayerButton::lbLeft, 0, from.X, from.Y, handled, repaint);
        board.MouseMove(0, to.X, to.Y, handled, repaint);
        const auto start = std::chrono::steady_clock::now();
        board.MouseUp(TQXLayerButton::lbLeft, 0, to.X, to.Y, handled, repaint);
        state.SetIterationTime(Seconds(start));
        if ((under.X != ux || under.Y != uy) != board.SpreadBuried) {
            state.SkipWithError("the piece under the drop moved as it should not, or not as it should");
            return;
        }
        if (!board.Undo()) {
            state.SkipWithError("the drop is not a step");
            return;
        }
    }
    state.counters["pieces"] = n;
}
BENCHMARK(BM_DropBurying)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({2000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
