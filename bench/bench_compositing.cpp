// Compositing row kernels against a plain copy of a frame: blend and merge of
// a 1024 x 768 ARGB frame, row by row as a draw does it.
#include "platform/Bitmap32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768, kPixels = kWidth * kHeight;

enum TData { kPiece, kRandom };

// A layer of pieces: 64 x 64 cells each holding a round shape, opaque inside,
// transparent outside, with an anti-aliased rim about 2 pixels wide - the
// alpha mix of drawn pieces and skin parts (about 46% alpha 0, 48% 255).
std::vector<TColor32> PieceLayer(unsigned seed, int shift) {
    std::mt19937 rng(seed);
    std::vector<TColor32> v(kPixels);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double dx = ((x + shift) & 63) - 31.5, dy = ((y + shift) & 63) - 31.5;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double a = std::clamp((26.0 - d) * 128.0 + 128.0, 0.0, 255.0);
            v[size_t(y) * kWidth + x] = SetAlpha(rng(), uint8_t(a));
        }
    return v;
}

std::vector<TColor32> RandomLayer(unsigned seed, bool opaque) {
    std::mt19937 rng(seed);
    std::vector<TColor32> v(kPixels);
    for (TColor32& p : v)
        p = rng() | (opaque ? 0xFF000000u : 0u);
    return v;
}

void Report(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * int64_t(sizeof(TColor32)));
    state.SetItemsProcessed(int64_t(state.iterations()) * kPixels);
}

void BM_Memcpy(benchmark::State& state) {
    const std::vector<TColor32> src = RandomLayer(1, false);
    std::vector<TColor32> dst(kPixels);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kPixels * sizeof(TColor32));
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_Memcpy);

// Each iteration composites the whole frame onto a fresh copy of the
// destination (the restore is not timed).
template <class Kernel>
void CompositeFrame(benchmark::State& state, const std::vector<TColor32>& src,
                    const std::vector<TColor32>& dst0, Kernel kernel) {
    std::vector<TColor32> dst = dst0;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y)
            kernel(src.data() + size_t(y) * kWidth, dst.data() + size_t(y) * kWidth, kWidth);
        benchmark::ClobberMemory();
        state.PauseTiming();
        std::memcpy(dst.data(), dst0.data(), kPixels * sizeof(TColor32));
        state.ResumeTiming();
    }
    Report(state);
}

// Blend: pieces (or uniformly random alpha) over an opaque frame; "narrow"
// keeps the kernels to four pixels at a time (processors without AVX2).
void BM_BlendRow(benchmark::State& state, TData data, bool wide) {
    const std::vector<TColor32> src = data == kPiece ? PieceLayer(2, 0) : RandomLayer(2, false);
    const bool was = SetWideRowKernels(wide);
    CompositeFrame(state, src, RandomLayer(3, true), BlendLine);
    SetWideRowKernels(was);
}
BENCHMARK_CAPTURE(BM_BlendRow, piece, kPiece, true);
BENCHMARK_CAPTURE(BM_BlendRow, random, kRandom, true);
BENCHMARK_CAPTURE(BM_BlendRow, piece_narrow, kPiece, false);
BENCHMARK_CAPTURE(BM_BlendRow, random_narrow, kRandom, false);

void BM_BlendRowMaster(benchmark::State& state) {
    CompositeFrame(state, PieceLayer(2, 0), RandomLayer(3, true),
                   [](const TColor32* s, TColor32* d, int n) { BlendLineEx(s, d, n, 160); });
}
BENCHMARK(BM_BlendRowMaster);

// Merge: pieces over a second, shifted piece layer (so transparent, opaque
// and partly transparent destinations all occur), or random over random.
void BM_MergeRow(benchmark::State& state, TData data) {
    const std::vector<TColor32> src = data == kPiece ? PieceLayer(4, 0) : RandomLayer(4, false);
    const std::vector<TColor32> dst = data == kPiece ? PieceLayer(5, 32) : RandomLayer(5, false);
    CompositeFrame(state, src, dst, MergeLine);
}
BENCHMARK_CAPTURE(BM_MergeRow, piece, kPiece);
BENCHMARK_CAPTURE(BM_MergeRow, random, kRandom);

// Merge onto an opaque frame (the blend path of merge).
void BM_MergeRowOpaque(benchmark::State& state) {
    CompositeFrame(state, PieceLayer(4, 0), RandomLayer(3, true), MergeLine);
}
BENCHMARK(BM_MergeRowOpaque);

// The board picture stretched once per game (a 1024 x 768 picture to
// 900 x 675) with each resampler.
void BM_StretchPicture(benchmark::State& state) {
    TBitmap32 src(kWidth, kHeight), dst(900, 675);
    const std::vector<TColor32> pixels = RandomLayer(6, true);
    std::memcpy(src.Bits(), pixels.data(), kPixels * sizeof(TColor32));
    src.Resampler = TResamplerKind(state.range(0));
    for (auto _ : state) {
        src.DrawTo(dst, dst.BoundsRect());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 900 * 675);
}
BENCHMARK(BM_StretchPicture)
    ->Arg(int(TResamplerKind::rkNearest))
    ->Arg(int(TResamplerKind::rkLinear))
    ->Arg(int(TResamplerKind::rkLanczos))
    ->Unit(benchmark::kMillisecond);

// One tick of a turning piece: a 100 x 100 piece image through a rotation
// onto its 300 x 300 canvas, blended.
void BM_TransformPiece(benchmark::State& state) {
    TBitmap32 piece(100, 100), canvas(300, 300);
    const std::vector<TColor32> layer = PieceLayer(7, 0);
    for (int y = 0; y < 100; ++y)
        std::memcpy(piece.ScanLine(y), layer.data() + size_t(y) * kWidth, 400);
    piece.DrawMode = TDrawMode::dmBlend;
    TAffineTransformation t;
    t.Rotate(50, 50, -40);
    t.Translate(100, 100);
    for (auto _ : state) {
        canvas.Clear(0);
        Transform(canvas, piece, t);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformPiece)->Unit(benchmark::kMicrosecond);

} // namespace
