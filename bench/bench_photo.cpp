// Photo puzzles: writing and reading the save of a puzzle part way through,
// at 1,000 and 10,000 pieces (bytes written as a counter), and building the
// pieces of a photo at 1,000 to 10,000 (peak memory as a counter).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "PeakMemory.h"
#include "game/PhotoCut.h"
#include "game/PhotoGrid.h"
#include "game/PhotoSave.h"
#include "platform/WorkerPool.h"

namespace {

// A 24 MP photo's puzzle with about a third of the pieces joined in groups
// of ten at their solved places, the rest scattered and turned.
TPhotoPuzzle PuzzleOf(int pieces) {
    TPhotoPuzzle p;
    p.PictureSource = "/home/someone/Pictures/Camera/IMG_20260704_181512.jpg";
    p.PictureCopy = "picture.jpg";
    p.PictureBytes = 7'340'032;
    p.WorkingWidth = 6000;
    p.WorkingHeight = 4000;
    p.Grid = NearestPhotoGrid(6000, 4000, pieces);
    p.RotationOn = true;
    p.BoardWidth = 14000;
    p.BoardHeight = 9000;
    p.Zoom = 0.125;
    p.ViewX = 7000;
    p.ViewY = 4500;
    p.PlayedMs = 9'876'543;
    p.Created = 1'790'000'000;
    p.LastPlayed = 1'790'010'000;
    std::mt19937 rnd(7);
    const int n = p.Grid.Count();
    const double cw = 6000.0 / p.Grid.Columns, ch = 4000.0 / p.Grid.Rows;
    p.Pieces.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        TPhotoPieceState& s = p.Pieces[size_t(i)];
        const int col = i % p.Grid.Columns, row = i / p.Grid.Columns;
        if (i % 3 == 0) {
            s.X = 4000 + int(col * cw);
            s.Y = 2500 + int(row * ch);
            s.Group = i - i % 30;
        } else {
            s.X = int(rnd() % 13000);
            s.Y = int(rnd() % 8500);
            s.Rotation = uint8_t(rnd() % 4);
            s.Group = i;
        }
    }
    p.Thumbnail.SetSize(240, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
            p.Thumbnail.SetPixel(
                x, y, Color32(uint8_t(x + rnd() % 8), uint8_t(y + rnd() % 8), uint8_t((x * y) >> 6)));
    return p;
}

std::string SavePath() {
    return (std::filesystem::temp_directory_path() / ("velmora-bench-photo-" + std::to_string(getpid())))
        .string();
}

// What every move costs: encode, write beside, sync, rename.
void BM_PhotoSave(benchmark::State& state) {
    const TPhotoPuzzle p = PuzzleOf(int(state.range(0)));
    const std::string path = SavePath();
    for (auto _ : state)
        SavePhotoPuzzle(path, p);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    state.counters["pieces"] = double(p.Grid.Count());
    std::filesystem::remove(path);
}
BENCHMARK(BM_PhotoSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The save alone, without the file system's sync.
void BM_PhotoEncode(benchmark::State& state) {
    const TPhotoPuzzle p = PuzzleOf(int(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state)
        bytes = EncodePhotoPuzzle(p).size();
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PhotoEncode)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PhotoLoad(benchmark::State& state) {
    const std::string path = SavePath();
    SavePhotoPuzzle(path, PuzzleOf(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadPhotoPuzzle(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_PhotoLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// A photo as the decoder gives it: detail everywhere, opaque.
TBitmap32 SyntheticPhoto(int w, int h) {
    TBitmap32 p(w, h);
    for (int y = 0; y < h; ++y) {
        TColor32* row = p.ScanLine(y);
        for (int x = 0; x < w; ++x)
            row[x] = Color32(uint8_t(x / 24 + y), uint8_t(y / 16 ^ x), uint8_t((x ^ y) >> 3));
    }
    return p;
}

// The photo the figures name for a count: 3 MP for 10,000, 24 MP below.
void PhotoSizeFor(int count, int& w, int& h) {
    w = count >= 10000 ? 2000 : 6000;
    h = count >= 10000 ? 1500 : 4000;
}

// A photo to playable pieces as the photo flow makes them: the grid for
// the count, the photo scaled to the cut size (and let go), the edge
// templates, every piece cut with the image of the turn it is dealt in
// (other turns and shadows are made when the board first needs them), on the
// shared pool. 1,000 and 5,000 pieces from a 24 MP photo
// (6000 x 4000), 10,000 from a 3 MP one (2000 x 1500, enlarged to 24 px
// pieces). The photo itself is made outside the time but inside the peak.
void PhotoBuild(benchmark::State& state, int w, int h) {
    const int count = int(state.range(0));
    const TPhotoGrid grid = ChoosePhotoGrid(w, h, count).Grid;
    double peak = 0, images = 0, shadows = 0, scaleMs = 0, planMs = 0, spritesMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakMemory();
        TBitmap32 photo = SyntheticPhoto(w, h);
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        auto cut = std::make_unique<TPhotoCut>();
        TBitmap32 picture = PictureAtCutSize(photo, PhotoCutSize(w, h, grid));
        photo = TBitmap32{};
        const auto t1 = std::chrono::steady_clock::now();
        PlanPhotoCut(*cut, std::move(picture), grid, 12345);
        const auto t2 = std::chrono::steady_clock::now();
        TSpriteBuildOptions options;
        options.PlayArea = MakeRect(0, 0, 3 * cut->Size.Width, 3 * cut->Size.Height);
        options.LazyTurns = options.LazyShadows = true;
        TPieces pieces = BuildPhotoSprites(*cut, options, 12345);
        const auto t3 = std::chrono::steady_clock::now();
        const auto ms = [](auto a, auto b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        scaleMs += ms(t0, t1);
        planMs += ms(t1, t2);
        spritesMs += ms(t2, t3);
        benchmark::DoNotOptimize(pieces);
        peak = std::max(peak, PeakMemoryMiB());
        images = shadows = 0;
        for (const auto& row : pieces)
            for (const TPiece& p : row)
                for (int r = 0; r < 4; ++r) {
                    images += double(p.Images[size_t(r)].capacity());
                    shadows += double(p.Shadows[size_t(r)].capacity());
                }
        state.PauseTiming();
        pieces.clear();
        cut.reset();
        state.ResumeTiming();
    }
    state.counters["pieces"] = double(grid.Count());
    state.counters["peak_MiB"] = peak;
    state.counters["images_MiB"] = images / (1 << 20);
    state.counters["shadows_MiB"] = shadows / (1 << 20);
    state.counters["threads"] = double(SharedWorkerPool().Threads());
    // where the time goes: the photo scaled, the templates, the pieces
    const double rounds = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["scale_ms"] = scaleMs / rounds;
    state.counters["plan_ms"] = planMs / rounds;
    state.counters["sprites_ms"] = spritesMs / rounds;
}
void BM_PhotoBuild(benchmark::State& state) {
    int w, h;
    PhotoSizeFor(int(state.range(0)), w, h);
    PhotoBuild(state, w, h);
}
BENCHMARK(BM_PhotoBuild)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// n to 2n from one picture: what the count alone costs
void BM_PhotoBuild3MP(benchmark::State& state) {
    PhotoBuild(state, 2000, 1500);
}
BENCHMARK(BM_PhotoBuild3MP)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PhotoBuild24MP(benchmark::State& state) {
    PhotoBuild(state, 6000, 4000);
}
BENCHMARK(BM_PhotoBuild24MP)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
