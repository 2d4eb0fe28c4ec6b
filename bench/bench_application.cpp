// A game start as the jigsaw application does it on a picture of 640 x 480,
// 1024 x 768 or 6000 x 4500 pixels at the highest level: sounds bound (to a
// device that plays nothing), pieces cut and coded, background, guide and
// board built. Compare with BM_BuildPieces/L5, the piece build alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/FakeGui.h"
#include "fakes/FakeServices.h"
#include "fakes/FakeSound.h"
#include "gui/uQXGraphicEngine.h"
#include "jigsaw/uQXJigsawApplication.h"
#include "pieces/TemplateGenerator.h"

namespace {

// Each channel keeps the low 8 bits of its sum, so the ramps repeat on large pictures: x / 4
// reaches 255 at x = 1023 and is 0 again at x = 1024.
TBitmap32 BenchPicture(int W, int H) {
    TBitmap32 p(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.SetPixel(x, y, Color32(uint8_t(x / 4), uint8_t(y / 3), uint8_t((x + y) / 7 * 13)));
    return p;
}

void BM_PrepareGame(benchmark::State& state, int W, int H) {
    TFakeServices fakes;
    TFakeMediaDevices devices;
    TFakePaintBoxParent parent;
    // Attach comes first: the paint box it leaves in parent.Last is the client area given to the
    // application below.
    GraphicEngine().Attach(parent);
    GraphicEngine().SetSize(1024, 768);

    TJigsawProject2 project;
    {
        TQXJigsawPieceCollection library;
        GenerateTemplateLibrary(library, TTemplateGeneratorOptions{});
        library.SaveToStream(project.PieceTemplates);
    }
    project.ShadeLevel = 2;
    project.Flags = pfPreviewVisible | pfGuideVisible;
    project.GuideStyle = 2;
    // ids and groups pair up by index, so sound 2 becomes the whole list of group 6; a group the
    // project does not hold is passed over.
    const uint32_t ids[] = {1, 2, 3, 4};
    const int32_t groups[] = {0, 6, 7, 9};
    for (int i = 0; i < 4; ++i) {
        auto sound = std::make_unique<TSoundRecord>();
        sound->ID = ids[i];
        std::vector<uint8_t> bytes(64 * 1024, uint8_t(i));
        sound->Data.Write(bytes.data(), int64_t(bytes.size()));
        project.Sounds.push_back(std::move(sound));
        project.SoundFormats.Add(int32_t(ids[i]), sfWAV);
        for (auto& g : project.SoundGroups)
            if (g->Group == groups[i]) g->SoundIDs = {ids[i]};
    }

    TObject mainWindow;
    const TBitmap32 picture = BenchPicture(W, H);
    {
        // The application gets plain pointers to mainWindow and project, so both are declared
        // outside this block, which ends its life before the engine is detached.
        auto app = TQXCustomApplicationClient::Create<TQXJigsawApplication>();
        app->SetMainWindow(&mainWindow);
        app->SetClientArea(parent.Last);
        app->SetProject(&project);
        int32_t pieces = 0;
        for (auto _ : state) {
            // Clearing the previous round's game and filling the start record from the picture
            // stay off the clock; only PrepareGame is timed.
            state.PauseTiming();
            app->ResetGame();
            TGameStart start{picture, "", 5, nullptr};
            state.ResumeTiming();
            app->PrepareGame(std::move(start));
            pieces = app->Board()->PieceCount();
        }
        state.counters["pieces"] = double(pieces);
    }
    GraphicEngine().Detach();
}

// The initializer runs before main, so the three sizes are registered by the time benchmarks are
// run, with names such as BM_PrepareGame/640x480/L5.
const bool registered = [] {
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{6000, 4500}}) {
        const std::string name = "BM_PrepareGame/" + std::to_string(w) + "x" + std::to_string(h) + "/L5";
        benchmark::RegisterBenchmark(name.c_str(), BM_PrepareGame, w, h)->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
