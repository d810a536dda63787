// Cost of one frame (update, paint and show) in a 720 x 1280 window: a scene of 100
// sprites and 20 text labels, some of them moving.
#include <benchmark/benchmark.h>

#include "BenchWindow.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/render/SpriteSheet.h"
#include "platform/services/Log.h"
#include "platform/services/Resources.h"
#include "platform/services/Services.h"

namespace {

// Cells fill nine columns from x -2.8 to 2.8, with i / 9 giving the row: cell 10 sits in column 1
// of row 1, at (-2.1, -1.1). Twelve rows result, the last holding cell 99 alone.
void BuildScene(engine::Engine& e) {
    auto& world = e.CreateObject("World");
    for (int i = 0; i < 100; ++i) {
        auto& cell = e.CreateObject("Cell" + std::to_string(i), &world);
        cell.SetLocalPosition({-2.8f + 0.7f * (i % 9), -1.8f + 0.7f * (i / 9), 1});
        auto& s = cell.AddComponent<engine::Sprite>(i % 3 ? "brick" : "brick_1");
        s.color = engine::Color::Rgb255(229, 199, 163);
        // Ten cells keep scaling back and forth without end, so every measured frame has tweens to
        // advance, however many iterations run.
        if (i % 10 == 0)
            e.Tweens().Scale(cell, {0.6f, 0.6f, 1}, 0.5).SetLoops(-1, engine::LoopType::Yoyo);
    }
    auto& ui = e.CreateObject("Canvas");
    ui.AddComponent<engine::Canvas>();
    for (int i = 0; i < 20; ++i) {
        auto& label = e.CreateObject("Label" + std::to_string(i), &ui);
        label.SetLocalPosition(engine::Canvas::FromTopLeft(120.0f + 240 * (i % 3), 60.0f + 60 * (i / 3)));
        auto& t = label.AddComponent<engine::Text>();
        // Five labels are Chinese and fifteen Latin, so both scripts get drawn: label 4 reads "得分
        // 444", label 5 "Score 6170".
        t.text = i % 4 == 0 ? "得分 " + std::to_string(i * 111) : "Score " + std::to_string(i * 1234);
        t.fontSize = 34;
        t.box = {220, 50};
    }
}

void BM_FrameUpdateAndDraw(benchmark::State& state) {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
    BenchWindow window;
    {
        // The inner block ends the engine and the resources before the window, which is declared
        // outside it.
        engine::Resources resources(GRAINFIT_RESOURCES);
        engine::SpriteSheet sheet;
        sheet.Parse(resources.LoadText("sprites/sheet").value_or("{}"));
        engine::Engine e;
        engine::Services services;
        services.resources = &resources;
        services.sprites = &sheet;
        e.SetServices(&services);
        window.Open(resources, sheet);
        BuildScene(e);
        for (auto _ : state) {
            // A fixed step keeps the animation per iteration the same on slow and fast machines.
            e.Frame(1.0 / 60.0);
            window.Show(e);
        }
    }
}
BENCHMARK(BM_FrameUpdateAndDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
