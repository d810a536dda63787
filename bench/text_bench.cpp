// Cost of laying out and rasterising texts afresh, as a change of language or a new dialog does:
// every text of a language file through the text raster in a 480 x 80 box at 30 px.
#include <SDL.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/sdl/TextRaster.h"
#include "platform/services/Log.h"

namespace {

const char* const LANGUAGES[] = {"EN", "DE", "JA", "KR"};

std::vector<std::string> Texts(const char* language) {
    std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/language/" + language + ".json");
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json file = nlohmann::json::parse(text.str());
    std::vector<std::string> out;
    for (const auto& value : file)
        if (value.is_string()) out.push_back(value.get<std::string>());
    return out;
}

void BM_LanguageTextsAfresh(benchmark::State& state) {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
    TTF_Init();
    {
        engine::TextRaster raster;
        if (!raster.Init()) {
            state.SkipWithError("no font");
            return;
        }
        const std::vector<std::string> texts = Texts(LANGUAGES[state.range(0)]);
        int round = 0;
        for (auto _ : state) {
            // A box taller than any text, different each round, so nothing comes from the cache.
            ++round;
            for (const std::string& t : texts) benchmark::DoNotOptimize(raster.Get(t, 30, true, 480, 400 + round));
            raster.EndFrame();
        }
        state.SetLabel(std::string(LANGUAGES[state.range(0)]) + ", " + std::to_string(texts.size()) + " texts");
    }
    TTF_Quit();
}
BENCHMARK(BM_LanguageTextsAfresh)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
