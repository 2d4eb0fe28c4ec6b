// The board's drawing and hit testing on a 1024 x 768 back buffer with N
// scattered pieces, against blending the same pixels from plain decoded
// buffers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "fakes/FakeGui.h"
#include "gui/uQXGUIImage.h"
#include "gui/uQXGUIWorkspace.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/uQXJigsawBoard.h"
#include "pieces/uRLE.h"

namespace {

constexpr int kBufferW = 1024, kBufferH = 768;
constexpr int kPictureW = 800, kPictureH = 600;

// A piece of a cell x cell grid with knobs: the cell square, a round tab on
// each side reaching into the margin, transparent elsewhere; a bevel-like
// edge of partly transparent pixels.
TBitmap32 PieceImage(int Cell, int Tab, int Col, int Row) {
    const int size = Cell + 2 * Tab;
    TBitmap32 img(size, size);
    const double r = Tab * 0.9;
    const double cx[4] = {size / 2.0, size - Tab + 0.0, size / 2.0, Tab + 0.0};
    const double cy[4] = {Tab + 0.0, size / 2.0, size - Tab + 0.0, size / 2.0};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            bool inside = x >= Tab && x < Tab + Cell && y >= Tab && y < Tab + Cell;
            for (int k = 0; k < 4 && !inside; ++k)
                inside = (((Col + Row + k) & 1) != 0) && std::hypot(x + 0.5 - cx[k], y + 0.5 - cy[k]) < r;
            if (!inside) continue;
            const bool edge = x == Tab || y == Tab || x == Tab + Cell - 1 || y == Tab + Cell - 1;
            img.SetPixel(
                x, y, Color32(uint8_t(x * 7 + Col), uint8_t(y * 5 + Row), uint8_t(x ^ y), edge ? 160 : 255));
        }
    return img;
}

struct TBench {
    TFakePaintBoxParent Parent;
    TFakePaintBox* Box = nullptr;
    TQXGUIPtr<TQXGUIWorkspace> Root = TQXGUIObject::CreateRoot<TQXGUIWorkspace>();
    TQXJigsawBoard* Board = nullptr;
    TQXGUIImage* Guide = nullptr;
    std::vector<TBitmap32> Decoded; // the baseline's plain buffers

    explicit TBench(int N) {
        GraphicEngine().Attach(Parent);
        Box = Parent.Last;
        GraphicEngine().SetSize(kBufferW, kBufferH);
        Root->SetSize(kBufferW, kBufferH);
        Root->SetEnabled(true);

        // Index 0 is drawn last: preview, board, guide, background.
        auto* preview = TQXGUIObject::Create<TQXGUIImage>(Root.get());
        Board = TQXGUIObject::Create<TQXJigsawBoard>(Root.get());
        auto* guide = Guide = TQXGUIObject::Create<TQXGUIImage>(Root.get());
        auto* background = TQXGUIObject::Create<TQXGUIImage>(Root.get());
        background->SetSize(kBufferW, kBufferH);
        background->Image.Clear(Color32(40, 60, 90));
        background->Image.DrawMode = TDrawMode::dmOpaque;
        guide->SetSize(kPictureW, kPictureH);
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x)
                guide->Image.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 128));
        guide->SetOpacity(255); // the package default
        preview->SetPosition(kBufferW - 170, 10);
        preview->SetSize(160, 120);
        preview->Image.Clear(Color32(200, 180, 160));
        preview->Image.DrawMode = TDrawMode::dmOpaque;
        Board->SetSize(kBufferW, kBufferH);

        const int cell = int(std::sqrt(double(kPictureW) * kPictureH / N));
        const int tab = std::max(3, cell / 4);
        const int cols = int(std::ceil(std::sqrt(double(N) * kPictureW / kPictureH)));
        const int rows = (N + cols - 1) / cols;
        std::mt19937 random(12345);
        TPieces grid(size_t(rows), std::vector<TPiece>(size_t(cols), TPiece{}));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                TPiece& p = grid[size_t(r)][size_t(c)];
                const TBitmap32 img = PieceImage(cell, tab, c, r);
                p.Width = p.Height = img.Width();
                p.PixelCount = p.Width * p.Height;
                TRLE::EncodeRuns(img.Bits(), size_t(p.PixelCount) * 4, p.Images[0]);
                p.ImageSizes[0] = int32_t(p.Images[0].size());
                p.HomeX = c * cell - tab;
                p.HomeY = r * cell - tab;
                p.X = int(random() % unsigned(kBufferW - p.Width / 2));
                p.Y = int(random() % unsigned(kBufferH - p.Height / 2));
                // Only N pieces are shown (the grid may have a few more cells).
                p.Visible = r * cols + c < N;
                if (p.Visible) {
                    Decoded.push_back(img);
                    Decoded.back().DrawMode = TDrawMode::dmBlend;
                }
            }
        Board->NoRotation = true;
        Board->SetPieces(grid, cols, rows);
        Board->CellWidth = Board->CellHeight = cell;
        Board->Start();
        Board->Restart();
        Box->Invalidations.clear();
    }
    ~TBench() {
        Root.reset();
        GraphicEngine().Detach();
    }

    void PaintAll() {
        Root->PaintAll();
        Box->Invalidations.clear();
    }
};

void BM_PaintBoard(benchmark::State& state) {
    TBench bench(int(state.range(0)));
    for (auto _ : state) {
        bench.PaintAll();
        benchmark::DoNotOptimize(bench.Box->Buffer().Bits());
    }
}
BENCHMARK(BM_PaintBoard)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_BlendBaseline(benchmark::State& state) {
    TBench bench(int(state.range(0)));
    TBitmap32& buffer = bench.Box->Buffer();
    std::vector<TPoint> at;
    for (auto& row : bench.Board->Pieces())
        for (TPiece& p : row)
            if (p.Visible) at.push_back(TPoint{p.X, p.Y});
    for (auto _ : state) {
        for (size_t i = 0; i < bench.Decoded.size(); ++i)
            bench.Decoded[i].DrawTo(buffer, at[i].X, at[i].Y);
        benchmark::DoNotOptimize(buffer.Bits());
    }
}
BENCHMARK(BM_BlendBaseline)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One frame of a drag on a board of 266 pieces: the mouse moves, the board
// repaints what changed. Arg 1 carries the topmost piece over 265 resting
// ones, Arg 266 carries every piece, marked as one group. Over the guide
// every piece is drawn; over the plain background (Plain) what stays the
// same is kept from frame to frame.
constexpr int kDragPieces = 266;

struct TDrag {
    TBench Bench{kDragPieces};
    int X = 0, Y = 0, Step = 0;

    explicit TDrag(int Carried, bool Plain = false) {
        TQXJigsawBoard& board = *Bench.Board;
        if (Plain) {
            Bench.Guide->SetVisible(false);
            Bench.PaintAll();
            Bench.PaintAll();
        }
        const TZEntry top = board.ZOrder().front();
        TPiece& p = board.Piece(top.Col, top.Row);
        p.X = 300;
        p.Y = 300;
        if (Carried > 1) board.MarkAll();
        // Press where the piece is opaque: its centre.
        X = p.X + p.Width / 2;
        Y = p.Y + p.Height / 2;
        board.MouseEvent(TPoint{X, Y}, gmkPress, 0, gmbLeft);
        Bench.Box->Invalidations.clear();
    }
    ~TDrag() { Bench.Board->MouseEvent(TPoint{X, Y}, gmkRelease, 0, gmbLeft); }

    // Moves by one pixel or two, back and forth, and returns the area shown.
    TRect Frame() {
        ++Step;
        Bench.Board->MouseEvent(TPoint{X + (Step & 7), Y + ((Step >> 3) & 7)}, gmkMove, 0, gmbLeft);
        TRect shown;
        for (const TRect& r : Bench.Box->Invalidations)
            shown = UnionRect(shown, r);
        Bench.Box->Invalidations.clear();
        return shown;
    }
};

void DragFrames(benchmark::State& state, bool Plain) {
    TDrag drag(int(state.range(0)), Plain);
    int64_t pixels = 0;
    for (auto _ : state) {
        const TRect shown = drag.Frame();
        pixels += int64_t(shown.Width()) * shown.Height();
    }
    state.counters["area"] = benchmark::Counter(double(pixels), benchmark::Counter::kAvgIterations);
}
void BM_DragFrame(benchmark::State& state) {
    DragFrames(state, false);
}
BENCHMARK(BM_DragFrame)->Arg(1)->Arg(kDragPieces)->Unit(benchmark::kMicrosecond);
void BM_DragFramePlain(benchmark::State& state) {
    DragFrames(state, true);
}
BENCHMARK(BM_DragFramePlain)->Arg(1)->Arg(kDragPieces)->Unit(benchmark::kMicrosecond);

// The yardstick of BM_DragFrame: one blend of a bitmap the size of the area
// that frame shows.
void BM_DragBlendBaseline(benchmark::State& state) {
    TRect area;
    {
        TDrag drag(int(state.range(0)));
        for (int i = 0; i < 16; ++i)
            area = UnionRect(area, drag.Frame());
    }
    TBitmap32 buffer(kBufferW, kBufferH);
    buffer.Clear(Color32(40, 60, 90));
    TBitmap32 layer(area.Width(), area.Height());
    for (int y = 0; y < layer.Height(); ++y)
        for (int x = 0; x < layer.Width(); ++x)
            layer.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), 77, uint8_t(x * y)));
    layer.DrawMode = TDrawMode::dmBlend;
    for (auto _ : state) {
        layer.DrawTo(buffer, area.Left, area.Top);
        benchmark::DoNotOptimize(buffer.Bits());
    }
    state.counters["area"] = double(int64_t(area.Width()) * area.Height());
}
BENCHMARK(BM_DragBlendBaseline)->Arg(1)->Arg(kDragPieces)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
    TBench bench(int(state.range(0)));
    std::mt19937 random(7);
    std::vector<TPoint> points(1024);
    for (TPoint& pt : points)
        pt = TPoint{int(random() % kBufferW), int(random() % kBufferH)};
    size_t i = 0;
    for (auto _ : state) {
        const TPoint pt = points[i++ & 1023];
        benchmark::DoNotOptimize(bench.Board->HitTest(pt.X, pt.Y));
    }
}
BENCHMARK(BM_HitTest)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
