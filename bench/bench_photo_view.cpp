// A photo board of its own size zoomed out to fit a 1920 x 1080 window:
// 1,000 to 10,000 photo-sized pieces (the cut of a 24 MP picture), its full repaint,
// one motion event of a carried piece or group, and a frame of a join's flash.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "fakes/FakeGui.h"
#include "fakes/FakeServices.h"
#include "gui/uQXGUIShapeControl.h"
#include "gui/uQXGUIWorkspace.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/BoardTiles.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "pieces/uRLE.h"

namespace {

constexpr int kWindowW = 1920, kWindowH = 1080;
// 6000 x 4000 cut into about 1,000 cells; the board is 1.6 times the picture.
constexpr int kPictureW = 6000, kPictureH = 4000;
constexpr double kBoardPerPicture = 1.6;

// A cell with a tab to the right and one down, a blank elsewhere: opaque
// inside, a soft rim where a bevel would be.
TBitmap32 PhotoPiece(int Cell, int Margin, int Col, int Row) {
    const int size = Cell + 2 * Margin;
    TBitmap32 img(size, size);
    img.Clear(0);
    const double r = Margin * 0.8;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool body = x >= Margin && x < Margin + Cell && y >= Margin && y < Margin + Cell;
            const bool tab = std::hypot(x - (size - Margin + r * 0.5), y - size / 2.0) < r ||
                             std::hypot(x - size / 2.0, y - (size - Margin + r * 0.5)) < r;
            if (!body && !tab) continue;
            const int rim = std::min({x - Margin, y - Margin, Margin + Cell - 1 - x, Margin + Cell - 1 - y});
            const uint8_t a = body && rim < 2 ? 200 : 255;
            img.SetPixel(x, y,
                         Color32(uint8_t(x + Col * 3), uint8_t(y + Row * 5), uint8_t((x ^ y) + Col), a));
        }
    return img;
}

struct TPhotoBench {
    TFakeServices Fakes; // the board's timer hands its ticks to their main loop
    TFakePaintBoxParent Parent;
    TFakePaintBox* Box = nullptr;
    TQXGUIPtr<TQXGUIWorkspace> Root = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    TQXJigsawBoard* Board = nullptr;
    int X = 0, Y = 0, Step = 0;

    explicit TPhotoBench(int Pieces) {
        GraphicEngine().Attach(Parent);
        Box = Parent.Last;
        GraphicEngine().SetSize(kWindowW, kWindowH);
        Root->SetSize(kWindowW, kWindowH);
        Root->SetEnabled(true);
        Board = TQXGUIObject::Create<TQXJigsawBoard>(Root.get());
        auto* felt = TQXGUIObject::Create<TQXGUIShapeControl>(Root.get());
        felt->BackgroundColor = Color32(70, 72, 74);
        felt->SetSize(kWindowW, kWindowH);
        Board->SetSize(kWindowW, kWindowH);

        const int cell = int(std::sqrt(double(kPictureW) * kPictureH / Pieces));
        const int margin = cell / 4;
        const int cols = kPictureW / cell, rows = (Pieces + cols - 1) / cols;
        const int boardW = int(kPictureW * kBoardPerPicture), boardH = int(kPictureH * kBoardPerPicture);
        std::mt19937 random(2024);
        TPieces grid(size_t(rows), std::vector<TPiece>(size_t(cols), TPiece{}));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                TPiece& p = grid[size_t(r)][size_t(c)];
                const TBitmap32 img = PhotoPiece(cell, margin, c, r);
                p.Width = p.Height = img.Width();
                p.PixelCount = p.Width * p.Height;
                TRLE::EncodeRuns(img.Bits(), size_t(p.PixelCount) * 4, p.Images[0]);
                p.ImageSizes[0] = int32_t(p.Images[0].size());
                p.HomeX = c * cell - margin;
                p.HomeY = r * cell - margin;
                p.X = int(random() % unsigned(boardW - p.Width));
                p.Y = int(random() % unsigned(boardH - p.Height));
                p.Visible = r * cols + c < Pieces;
            }
        Board->NoRotation = true;
        Board->ShadowLevel = 3;
        Board->SetPieces(std::move(grid), cols, rows);
        Board->CellWidth = Board->CellHeight = cell;
        Board->Start();
        Board->Restart();
        Board->EnableView(boardW, boardH);
        // every level the frames need made once, as a first paint would
        Root->PaintAll();
        Box->Invalidations.clear();
    }
    ~TPhotoBench() {
        Root.reset();
        GraphicEngine().Detach();
    }

    // Picks up a piece; with Group > 1 it is one of a joined block of about
    // Group pieces lying together near the middle of the board.
    void Carry(int Group) {
        const int cols = Board->ColCount();
        const int w = std::max(1, int(std::lround(std::sqrt(Group * 1.5)))), h = std::max(1, Group / w);
        const int originX = Board->BoardWidth() / 4, originY = Board->BoardHeight() / 4;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w && c < cols; ++c) {
                TPiece& p = Board->Piece(c, r);
                p.X = originX + p.HomeX;
                p.Y = originY + p.HomeY;
                p.Joined = Group > 1;
            }
        TPiece& p = Board->Piece(0, 0);
        double cx, cy;
        Board->BoardToClient(p.X + p.Width / 2.0, p.Y + p.Height / 2.0, cx, cy);
        X = int(cx);
        Y = int(cy);
        Board->MouseEvent(TPoint{X, Y}, gmkPress, 0, gmbLeft);
        // the shadows made once
        Board->MouseEvent(TPoint{X + 1, Y}, gmkMove, 0, gmbLeft);
        Box->Invalidations.clear();
    }
    void Move() {
        ++Step;
        Board->MouseEvent(TPoint{X + (Step & 7), Y + ((Step >> 3) & 7)}, gmkMove, 0, gmbLeft);
        Box->Invalidations.clear();
    }
};

// A left drag of the board's own input, in board coordinates.
void DragOnce(TQXJigsawBoard& Board, int X, int Y, int DX, int DY) {
    bool handled = false, repaint = false;
    Board.MouseDown(TQXLayerButton::lbLeft, 0, X, Y, handled, repaint);
    Board.MouseMove(0, X + DX, Y + DY, handled, repaint);
    Board.MouseUp(TQXLayerButton::lbLeft, 0, X + DX, Y + DY, handled, repaint);
}

void BM_PhotoRepaintFit(benchmark::State& state) {
    TPhotoBench bench(int(state.range(0)));
    // the tiles made by the first paint at the zoom: the loop shows them
    bench.Root->PaintAll();
    const TBoardTiles* tiles = bench.Board->RestingTiles();
    const uint64_t drawn = tiles ? tiles->Drawn() : 0;
    for (auto _ : state) {
        bench.Root->PaintAll();
        benchmark::DoNotOptimize(bench.Box->Buffer().Bits());
    }
    state.counters["zoom"] = bench.Board->View().Zoom;
    // tiles drawn again per repaint (0 when they are only copied)
    state.counters["redrawn"] =
        benchmark::Counter(double(tiles ? tiles->Drawn() - drawn : 0), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PhotoRepaintFit)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PhotoDragOne(benchmark::State& state) {
    TPhotoBench bench(int(state.range(0)));
    bench.Carry(0);
    for (auto _ : state)
        bench.Move();
}
BENCHMARK(BM_PhotoDragOne)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Args: the pieces of the joined group carried, the pieces of the board.
void BM_PhotoDragGroup(benchmark::State& state) {
    TPhotoBench bench(int(state.range(1)));
    bench.Carry(int(state.range(0)));
    for (auto _ : state)
        bench.Move();
    state.counters["carried"] = bench.Board->SelectedCount();
}
BENCHMARK(BM_PhotoDragGroup)
    ->Args({300, 1000})
    ->Args({1000, 5000})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond);

// One frame of the flash of a join (a tick of the board's timer and the
// repaint of the two lit pieces). Args: the pieces of the board; 1 to look
// at the join at 100%, 0 at the fit. Putting the join back and making it
// again when a flash has ended is not timed.
void BM_PhotoJoinFlashFrame(benchmark::State& state) {
    TPhotoBench bench(int(state.range(0)));
    TQXJigsawBoard& board = *bench.Board;
    board.SnapAnimation = true;
    TPiece &a = board.Piece(0, 0), &b = board.Piece(1, 0);
    a.X = board.BoardWidth() / 3;
    a.Y = board.BoardHeight() / 3;
    if (state.range(1)) board.SetView(TBoardView{1, double(a.X + board.CellWidth), double(a.Y)});
    board.Magnet = 20;
    const int32_t cell = board.CellWidth;
    auto join = [&] {
        DragOnce(board, b.X + b.Width / 2, b.Y + b.Height / 2, a.X + cell + 2 - b.X, a.Y + 1 - b.Y);
    };
    join();
    if (!board.JoinFlashing()) {
        state.SkipWithError("the drop did not join");
        return;
    }
    for (auto _ : state) {
        if (!board.JoinFlashing()) {
            board.Undo();
            join();
        }
        TQXThreadTimer& timer = board.AnimationTimer();
        const auto start = std::chrono::steady_clock::now();
        timer.OnTimer(&timer);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["zoom"] = board.View().Zoom;
}
BENCHMARK(BM_PhotoJoinFlashFrame)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
