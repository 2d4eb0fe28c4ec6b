// Photo puzzles: writing and reading the save of a puzzle part way through,
// at 1,000 and 10,000 pieces (bytes written as a counter), and cutting a
// 24 MP photo into 1,000 pieces.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "game/PhotoCut.h"
#include "game/PhotoGrid.h"
#include "game/PhotoSave.h"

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

// A 24 MP photo to 1,000 playable pieces: the scale to the cut size, the
// edge templates, every piece cut, its four turned images coded and the
// shadow of its dealt turn made.
void BM_PhotoBuild(benchmark::State& state) {
    static const TBitmap32 photo = [] {
        TBitmap32 p(6000, 4000);
        for (int y = 0; y < 4000; ++y) {
            TColor32* row = p.ScanLine(y);
            for (int x = 0; x < 6000; ++x)
                row[x] = Color32(uint8_t(x / 24), uint8_t(y / 16), uint8_t((x ^ y) >> 3));
        }
        return p;
    }();
    const TPhotoGrid grid = NearestPhotoGrid(6000, 4000, int(state.range(0)));
    for (auto _ : state) {
        TPhotoCut cut;
        PlanPhotoCut(cut, PictureAtCutSize(photo, PhotoCutSize(6000, 4000, grid)), grid, 12345);
        TSpriteBuildOptions options;
        options.PlayArea = MakeRect(0, 0, 14000, 9000);
        benchmark::DoNotOptimize(BuildPhotoSprites(cut, options, 12345));
    }
    state.counters["pieces"] = double(grid.Count());
}
BENCHMARK(BM_PhotoBuild)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
