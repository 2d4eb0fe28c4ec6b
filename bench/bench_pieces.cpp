// The piece build of a game start on a 1024 x 768 picture, and decoding the
// coded piece images, each beside a plain copy of as many bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "pieces/TemplateGenerator.h"
#include "pieces/uSprCreator2.h"

namespace {

// The picture, the piece library and one finished level 5 build are each made on first use and
// kept for the rest of the run. Build sets its picture, level and shading on that one shared
// library, so two builds must not run at the same time. The decode and the plain copies take their
// byte count from the level 5 build, which makes their throughput comparable. The template
// benchmarks stand apart and use none of this shared state.
const TBitmap32& Picture() {
    static const TBitmap32 picture = [] {
        TBitmap32 p(1024, 768);
        // Red and green stay in range (1023 / 4 and 767 / 3 are both 255). Blue reaches 1790 / 7 *
        // 13 = 3315 and wraps to 243, so it jumps instead of rising smoothly.
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                p.SetPixel(x, y, Color32(uint8_t(x / 4), uint8_t(y / 3), uint8_t((x + y) / 7 * 13)));
        return p;
    }();
    return picture;
}

TQXJigsawPieceCollection& Library() {
    static TQXJigsawPieceCollection library;
    // An empty GridSizes marks a library not yet generated; later calls return the same object,
    // with whatever the last Build set on it.
    if (library.GridSizes.empty()) GenerateTemplateLibrary(library, TTemplateGeneratorOptions{});
    return library;
}

// The build as a game start does it: grid and board picture, cut, four
// rotations, coding, shadows for the dealt rotation.
TPieces Build(int level) {
    TQXJigsawPieceCollection& c = Library();
    // Set again on every call, because the shared library still holds the level of the build
    // before.
    c.SourcePicture = Picture();
    c.SetDifficulty(level);
    c.FitPicture();
    c.ShadeLevel = 2;
    TSpriteBuildOptions options;
    options.PlayArea = MakeRect(0, 0, 1024, 768);
    options.Variant = TSpriteVariant::svBlendOnTransparent;
    options.ShadowGrey = 40;
    return BuildPieceSprites(c, options);
}

// Four bytes a pixel for each rotation that has an image: a 60 x 50 piece counts 12,000 bytes with
// one image, 48,000 with four.
size_t DecodedBytes(const TPieces& pieces) {
    size_t n = 0;
    for (const auto& row : pieces)
        for (const TPiece& p : row)
            for (int k = 0; k < 4; ++k)
                if (!p.Images[size_t(k)].empty()) n += size_t(p.Width) * size_t(p.Height) * 4;
    return n;
}

const TPieces& L5Pieces() {
    static const TPieces pieces = Build(5);
    return pieces;
}

void BM_BuildPieces(benchmark::State& state, int level) {
    Library(); // generated once, outside the timing
    size_t count = 0, bytes = 0;
    for (auto _ : state) {
        TPieces pieces = Build(level);
        // Takes the grid as rectangular, with every row as long as the first; the check keeps
        // pieces[0] from being read on an empty grid.
        count = pieces.size() * (pieces.empty() ? 0 : pieces[0].size());
        bytes = DecodedBytes(pieces);
        benchmark::DoNotOptimize(pieces.data());
    }
    state.counters["pieces"] = double(count);
    state.counters["decodedMB"] = double(bytes) / 1e6;
}

void BM_BuildPiecesMemcpy(benchmark::State& state) {
    const size_t n = DecodedBytes(L5Pieces());
    // Both buffers are filled here, so the loop does not pay for first touching their memory.
    std::vector<uint8_t> src(n, 1), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_RleDecode(benchmark::State& state) {
    const TPieces& pieces = L5Pieces();
    const size_t n = DecodedBytes(pieces);
    std::vector<uint8_t> dst(n);
    for (auto _ : state) {
        // Each pass starts at the front of dst again and lays the images end to end, moving on by
        // the size DecodeRuns reports.
        size_t at = 0;
        for (const auto& row : pieces)
            for (const TPiece& p : row)
                for (int k = 0; k < 4; ++k) {
                    int32_t out = 0;
                    TRLE::DecodeRuns(p.Images[size_t(k)].data(), dst.data() + at, out,
                                     p.ImageSizes[size_t(k)]);
                    at += size_t(out);
                }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

void BM_RleDecodeMemcpy(benchmark::State& state) {
    const size_t n = DecodedBytes(L5Pieces());
    std::vector<uint8_t> src(n, 1), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

// One knob rasterised into its template at a small and a large cell: the
// cost a photo cut pays per template.
void BM_GenerateTemplate(benchmark::State& state) {
    // Must fit a uint8_t, as the grid size is narrowed to one below; 40 and 157 do.
    const int side = int(state.range(0));
    TKnobShape shape;
    shape.TiltDegrees = 7;
    shape.Skew = 0.02;
    shape.Wave[0] = 0.6;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RasteriseTemplate(shape, TGridSize{uint8_t(side), uint8_t(side)}, 0, false));
        benchmark::DoNotOptimize(RasteriseTemplate(shape, TGridSize{uint8_t(side), uint8_t(side)}, 0, true));
    }
    // Two templates a pass, one for each value of the last flag.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_GenerateTemplate)->Arg(40)->Arg(157)->Unit(benchmark::kMillisecond);

// The whole shipped library, as the build writes it.
void BM_GenerateLibrary(benchmark::State& state) {
    for (auto _ : state) {
        // A new library each pass, so generation is never skipped as it is in Library().
        TQXJigsawPieceCollection library;
        GenerateTemplateLibrary(library, TTemplateGeneratorOptions{});
        benchmark::DoNotOptimize(library.Templates.data());
    }
}
BENCHMARK(BM_GenerateLibrary)->Unit(benchmark::kMillisecond);

// Initialising this constant registers the benchmarks before main starts; the level goes to
// BM_BuildPieces as an extra argument.
const bool registered = [] {
    for (int level = 0; level <= 5; ++level)
        benchmark::RegisterBenchmark(("BM_BuildPieces/L" + std::to_string(level)).c_str(), BM_BuildPieces,
                                     level)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_BuildPiecesMemcpy/L5", BM_BuildPiecesMemcpy)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RleDecode/L5", BM_RleDecode)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_RleDecodeMemcpy/L5", BM_RleDecodeMemcpy)->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
