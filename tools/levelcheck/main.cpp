// Checks the level files and plays each level with a bot over many seeds:
// grainfit_levelcheck RESOURCES_DIR [--seeds N] [--markdown]
// Prints per level the numbered cells, the sum of their numbers, the share of games the bot won
// and the average placements of those games; fails when a file is malformed or never won.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "levelsim.h"

namespace {
// Files are numbered 1 to 46 on disk and in the output, while the vectors below start at 0, hence
// the n - 1 lookups. A gap in the numbering counts as a failure.
constexpr int LEVELS = 46;
constexpr int CAP = 1000;  // placements before a game counts as lost

// Filled in two stages: loading sets problems, cells and sum before the threads start; wins and
// wonPlacements are added up after they have joined. Only a level with an empty problems list is
// played.
struct Report {
    std::vector<std::string> problems;
    int cells = 0, sum = 0, wins = 0;
    long wonPlacements = 0;
};

bool ReadFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

int Usage() {
    std::cerr << "usage: grainfit_levelcheck RESOURCES_DIR [--seeds N] [--markdown]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    int seeds = 200;
    bool markdown = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--markdown") {
            markdown = true;
        } else if (arg == "--seeds" && i + 1 < argc) {
            // atoi gives 0 for text that is not a number, so "--seeds abc" ends in the usage
            // message too. A trailing --seeds without a value fails the test above and falls
            // through to the last branch.
            seeds = std::atoi(argv[++i]);
            if (seeds < 1) return Usage();
        } else if (dir.empty() && arg.rfind("--", 0) != 0) {
            dir = arg;
        } else {
            return Usage();
        }
    }
    if (dir.empty()) return Usage();

    std::vector<Report> reports(LEVELS);
    std::vector<BoardRules::Level> levels(LEVELS);
    for (int n = 1; n <= LEVELS; ++n) {
        Report& r = reports[n - 1];
        std::string text;
        if (!ReadFile(dir + "/level/level" + std::to_string(n) + ".txt", text)) {
            r.problems.push_back("missing");
            continue;
        }
        r.problems = levelcheck::FormatProblems(text);
        // A file with format problems is parsed all the same, so its row can still show cells and
        // sum; only its games are skipped.
        levels[n - 1] = BoardRules::ParseLevel(text);
        for (const auto& col : levels[n - 1].board)
            r.cells += static_cast<int>(
                std::count_if(col.begin(), col.end(), [](int v) { return v >= 0; }));
        r.sum = levels[n - 1].levelNumber;
    }

    // Every (level, seed) game is independent and seeded, so the threads only share the counter.
    std::atomic<int> next{0};
    // Full size from the start: each job writes its own element and nothing reallocates, so the
    // workers need no lock.
    std::vector<std::vector<levelcheck::Game>> games(LEVELS, std::vector<levelcheck::Game>(seeds));
    auto work = [&] {
        // One counter covers all pairs: with 200 seeds, job 450 is level index 2 (level3.txt) and
        // seed index 50, played with seed 51. The increment returns the old value, so no job is
        // handed out twice.
        for (int job; (job = next++) < LEVELS * seeds;) {
            const int level = job / seeds, seed = job % seeds;
            if (!reports[level].problems.empty()) continue;
            games[level][seed] =
                levelcheck::Play(levels[level], static_cast<std::uint64_t>(seed + 1), CAP);
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; one worker still runs then.
    std::vector<std::thread> threads(std::max(1u, std::thread::hardware_concurrency()));
    for (auto& t : threads) t = std::thread(work);
    // The results may be read only after this, since games is written without locking.
    for (auto& t : threads) t.join();

    bool failed = false;
    if (markdown) {
        std::printf(
            "| Level | Numbered cells | Sum of numbers | Bot win rate | Placements when won |\n");
        std::printf("|---:|---:|---:|---:|---:|\n");
    } else {
        std::printf("%5s %5s %5s %7s %10s  %s\n", "level", "cells", "sum", "win %", "placements",
                    "problems");
    }
    for (int n = 1; n <= LEVELS; ++n) {
        Report& r = reports[n - 1];
        for (const auto& g : games[n - 1]) {
            if (!g.won) continue;
            ++r.wins;
            r.wonPlacements += g.placements;
        }
        std::string note;
        for (const auto& p : r.problems) note += (note.empty() ? "" : "; ") + p;
        const bool played = r.problems.empty();
        if (played && r.wins == 0) note = "never won";
        failed |= !note.empty();
        char rate[16] = "-", avg[16] = "-";
        if (played) std::snprintf(rate, sizeof rate, "%.1f", 100.0 * r.wins / seeds);
        // Without a win the average keeps its dash, which also avoids dividing by zero.
        if (r.wins)
            std::snprintf(avg, sizeof avg, "%.1f", static_cast<double>(r.wonPlacements) / r.wins);
        if (markdown) {
            std::printf("| %d | %d | %d | %s %% | %s |\n", n, r.cells, r.sum, rate, avg);
            // Goes to stderr, as the closing line does in this mode, so that stdout holds only the
            // table.
            if (!note.empty()) std::fprintf(stderr, "level %d: %s\n", n, note.c_str());
        } else {
            std::printf("%5d %5d %5d %7s %10s  %s\n", n, r.cells, r.sum, rate, avg, note.c_str());
        }
    }
    std::fprintf(markdown ? stderr : stdout, "%d seeds per level, %s\n", seeds,
                 failed ? "FAILED" : "ok");
    return failed ? 1 : 0;
}
