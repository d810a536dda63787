// The level checker's bot on one core: whole level games of the game's 46 levels, as
// grainfit_levelcheck plays them, in games per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levelsim.h"

namespace {
constexpr int LEVELS = 46;
constexpr int CAP = 1000;  // the checker's placements before a game counts as lost

const std::vector<BoardRules::Level>& Levels() {
    static const auto levels = [] {
        std::vector<BoardRules::Level> out;
        for (int n = 1; n <= LEVELS; ++n) {
            std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/level/level" + std::to_string(n) +
                             ".txt");
            std::ostringstream text;
            text << in.rdbuf();
            out.push_back(BoardRules::ParseLevel(text.str()));
        }
        return out;
    }();
    return levels;
}

// Each iteration plays every level once with the next seed, as the checker's seeds run.
void BM_LevelGamesOneCore(benchmark::State& state) {
    const auto& levels = Levels();
    std::uint64_t seed = 0;
    long games = 0, placements = 0, wins = 0;
    for (auto _ : state) {
        ++seed;
        for (const auto& level : levels) {
            const levelcheck::Game g = levelcheck::Play(level, seed, CAP);
            ++games;
            placements += g.placements;
            wins += g.won;
        }
    }
    state.counters["games_per_s"] =
        benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    state.counters["placements_per_game"] =
        static_cast<double>(placements) / static_cast<double>(games);
    state.counters["won_share"] = static_cast<double>(wins) / static_cast<double>(games);
}
BENCHMARK(BM_LevelGamesOneCore)->Unit(benchmark::kMillisecond)->MinTime(3.0);
}  // namespace

BENCHMARK_MAIN();
