// The progress window while the pieces of a 266-piece game are built: one
// update per piece, each with a new text and percentage, on a shown window.
#include <benchmark/benchmark.h>

#include <string>

#include "shell/QtHeadless.h"
#include "shell/frmProgressInfo.h"

namespace {

void BM_ProgressUpdates(benchmark::State& state) {
    EnsureHeadlessQtApplication();
    TfrmProgressInfo progress;
    progress.show();
    ProcessQtEvents();
    constexpr int kPieces = 266;
    for (auto _ : state) {
        for (int i = 1; i <= kPieces; ++i)
            progress.SetProgress(std::to_string(i) + " of " + std::to_string(kPieces), i * 100 / kPieces);
        state.PauseTiming();
        progress.SetProgress("Building ...", 0);
        ProcessQtEvents();
        state.ResumeTiming();
    }
    state.counters["updates"] = kPieces;
}
BENCHMARK(BM_ProgressUpdates)->Unit(benchmark::kMillisecond);

} // namespace
