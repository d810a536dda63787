// Settings-store commits per placed piece: a bot plays the real board game through the player's
// input (drag and drop), and the store counts its commits and the time they take on this disk.
#include <benchmark/benchmark.h>

#include "platform/services/Log.h"
#include "unit/BoardDriver.h"

namespace {

void BM_CommitsPerPlacement(benchmark::State& state) {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
    TestWorld world;
    BoardDriver driver{world, 5};
    int placements = 0, commits = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto move = ChooseMove(driver.Game());
        if (!move) {
            // Game over: replay as the player would, outside the count.
            state.PauseTiming();
            for (int f = 0; f < 600 && !world.engine->Find("ReplayButton"); ++f) driver.Frames(1);
            const bool replayed = driver.Tap("ReplayButton");
            driver.Frames(60);  // the new queue slides in
            move = ChooseMove(driver.Game());
            state.ResumeTiming();
            if (!replayed || !move) {
                state.SkipWithError("the game could not be replayed");
                break;
            }
        }
        const auto before = driver.Game().Board();
        const int commitsBefore = world.store.CommitCount();
        const double secondsBefore = world.store.CommitSeconds();
        driver.Drop(move->slot, move->x, move->y);  // with the frames of the clear animation
        if (driver.Game().Board() == before) {
            state.SkipWithError("a chosen move did not land");
            break;
        }
        ++placements;
        commits += world.store.CommitCount() - commitsBefore;
        seconds += world.store.CommitSeconds() - secondsBefore;
    }
    state.counters["commits_per_placement"] = placements ? static_cast<double>(commits) / placements : 0;
    state.counters["mean_commit_ms"] = commits ? seconds / commits * 1000 : 0;
    engine::Log::SetSink({});
}
BENCHMARK(BM_CommitsPerPlacement)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
