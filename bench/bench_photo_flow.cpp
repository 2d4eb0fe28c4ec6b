// Photo puzzles through the game flow, headless: a 24 MP photo (a JPEG
// file) made into a 1,000-piece puzzle and played, and that puzzle resumed
// from its save - each to the board in play. The real player adds its
// window; the figures of the window are taken end to end. Google
// Benchmark's CPU time is the calling thread's; process_cpu_ms counts the
// pool's workers too.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>

#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PeakMemory.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeGameWindow.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"
#include "fakes/ScopedEnv.h"
#include "game/GameFlow.h"
#include "game/PhotoPicture.h"
#include "package/PackageSource.h"
#include "platform/JpegCodec.h"
#include "platform/Streams.h"

namespace fs = std::filesystem;

namespace {

// CPU time of the whole process (every thread: the pieces are built on a
// pool), in ms.
double ProcessCpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

// A scratch data folder, the fakes and a flow started for the library (the
// plain look), ready to be asked for puzzles.
class TPhotoFlowBench {
public:
    TPhotoFlowBench()
        : FDir(fs::temp_directory_path() / ("velmora-bench-photoflow-" + std::to_string(getpid()))),
          FData("XDG_DATA_HOME", (FDir / "data").string()) {
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        TStartOptions options(RunningExecutableLink, {});
        options.Photo.Library = true;
        options.Photo.Look = (FDir / "no-look.jsp").string();
        Dialogs.LibraryAnswers.push_back({}); // closed: nothing plays yet
        Flow = std::make_unique<TGameFlow>(Window, &Dialogs, std::move(options));
        Window.Flow = Flow.get();
        Flow->FormCreate();
    }
    ~TPhotoFlowBench() {
        Flow.reset();
        fs::remove_all(FDir);
    }
    // A 6000 x 4000 photo (or w x h) with detail everywhere, as a camera's JPEG.
    std::string Photo(int w = 6000, int h = 4000) {
        const std::string path = (FDir / ("IMG_" + std::to_string(w) + ".jpg")).string();
        if (fs::exists(path)) return path;
        TBitmap32 p(w, h);
        std::mt19937 rnd(3);
        for (int y = 0; y < h; ++y) {
            TColor32* row = p.ScanLine(y);
            for (int x = 0; x < w; ++x)
                row[x] = Color32(uint8_t(x / 24 + rnd() % 16), uint8_t(y / 16 + rnd() % 16),
                                 uint8_t(((x ^ y) >> 3) + rnd() % 16));
        }
        const std::vector<uint8_t> jpeg = EncodeJpeg(p, 90);
        WriteFileAtomically(path, jpeg.data(), jpeg.size());
        return path;
    }
    TPhotoFlow& Photos() { return *Flow->Photo(); }

    TFakeServices Fakes;
    TFakeMediaDevices Devices;
    TFakeDialogs Dialogs;
    TFakeGameWindow Window;
    std::unique_ptr<TGameFlow> Flow;

private:
    fs::path FDir;
    TScopedEnv FData;
};

// The picture read and turned upright: what comes before the chooser.
void BM_PhotoDecode(benchmark::State& state) {
    TPhotoFlowBench bench;
    const std::string photo = bench.Photo();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadPhotoPicture(photo));
}
BENCHMARK(BM_PhotoDecode)->Unit(benchmark::kMillisecond);

// A new puzzle to the board in play: the picture read, its folder made and
// the picture copied in, the cut, the pieces, the board, the first save.
// From the second round on, the last round's puzzle is in play before it
// (as with "New puzzle from picture..."); the peak is of such a round.
void BM_PhotoNewPuzzle(benchmark::State& state) {
    TPhotoFlowBench bench;
    const std::string photo = bench.Photo();
    if (!bench.Photos().NewPuzzle(photo, int32_t(state.range(0)), false, false)) {
        state.SkipWithError("no puzzle");
        return;
    }
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakMemory();
        state.ResumeTiming();
        const double start = ProcessCpuMs();
        if (!bench.Photos().NewPuzzle(photo, int32_t(state.range(0)), false, false))
            state.SkipWithError("no puzzle");
        cpu += ProcessCpuMs() - start;
        peak = std::max(peak, PeakMemoryMiB());
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["peak_MiB"] = peak;
    state.counters["pieces"] = double(bench.Flow->GameApp->Board()->PieceCount());
}
BENCHMARK(BM_PhotoNewPuzzle)->Arg(1000)->Unit(benchmark::kMillisecond);

// A puzzle part way through resumed from its save: the save read, the
// picture read, the cut made again, the pieces laid as saved, the board.
// 1,000 and 5,000 pieces of a 24 MP photo, 10,000 of a 3 MP one (2000 x
// 1500, cut enlarged to 24 px pieces), as the figures name them.
void PhotoResume(benchmark::State& state, int w, int h) {
    TPhotoFlowBench bench;
    if (!bench.Photos().NewPuzzle(bench.Photo(w, h), int32_t(state.range(0)), true, false)) {
        state.SkipWithError("no puzzle");
        return;
    }
    const std::string folder = bench.Photos().Game()->Folder;
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakMemory(); // the peak of this resume alone
        state.ResumeTiming();
        const double start = ProcessCpuMs();
        if (!bench.Photos().OpenPuzzle(folder)) state.SkipWithError("not resumed");
        cpu += ProcessCpuMs() - start;
        peak = std::max(peak, PeakMemoryMiB());
    }
    state.counters["process_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["pieces"] = double(bench.Flow->GameApp->Board()->PieceCount());
    state.counters["peak_MiB"] = peak;
}
void BM_PhotoResume(benchmark::State& state) {
    const bool small = state.range(0) >= 10000;
    PhotoResume(state, small ? 2000 : 6000, small ? 1500 : 4000);
}
BENCHMARK(BM_PhotoResume)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
// n to 2n from one picture: what the count alone costs
void BM_PhotoResume3MP(benchmark::State& state) {
    PhotoResume(state, 2000, 1500);
}
BENCHMARK(BM_PhotoResume3MP)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
