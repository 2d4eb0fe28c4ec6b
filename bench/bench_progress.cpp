// The progress window while the pieces of a 266-piece game are built: one
// update per piece, each with a new text and percentage, on a shown window.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <string>

#include "shell/uDlgProgressInfo.h"

namespace {

QApplication& Application() {
    static int argc = 1;
    static char name[] = "velmora-bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        // headless unless the caller chose a platform
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

void BM_ProgressUpdates(benchmark::State& state) {
    Application();
    TfrmProgressInfo progress;
    progress.show();
    QApplication::processEvents();
    constexpr int kPieces = 266;
    for (auto _ : state) {
        for (int i = 1; i <= kPieces; ++i)
            progress.SetProgress(std::to_string(i) + " of " + std::to_string(kPieces), i * 100 / kPieces);
        state.PauseTiming();
        progress.SetProgress("Building ...", 0);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["updates"] = kPieces;
}
BENCHMARK(BM_ProgressUpdates)->Unit(benchmark::kMillisecond);

} // namespace
