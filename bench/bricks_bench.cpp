// The falling-brick game: one frame of "ClassicScene" (update, paint and show,
// 720 x 1280) with the well full to row 18, and a headless player that plays whole games without
// drawing, in games per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "BenchWindow.h"
#include "app/Composition.h"
#include "bricks/Brick.h"
#include "bricks/GameManager.h"
#include "bricks_screens/ClassicScene.h"
#include "core/VantroExecute.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/ServiceSet.h"

namespace {

struct Classic {
    explicit Classic(bool drawing) {
        engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
        if (drawing) window = std::make_unique<BenchWindow>();
        set = std::make_unique<engine::ServiceSet>(engine::ServiceSet::Headless(GRAINFIT_RESOURCES, dir.string()));
        e = std::make_unique<engine::Engine>();
        set->Attach(*e);
        if (window) window->Open(set->resources, set->sheet);
        e->RegisterScene("SplashScene", BuildSplashScene);
        e->RegisterScene("HomeScene", [](engine::Engine&) {});
        e->RegisterScene("ClassicScene", BuildClassicScene);
        e->LoadSceneNow("SplashScene");
        Frames(2);
        VantroGame::VantroExecute::Instance().modeGame = VantroGame::MODE_PLAY::classic;
    }
    ~Classic() {
        set->Detach();
        e.reset();
        set.reset();
        std::filesystem::remove_all(dir);
    }
    void NewGame() {
        e->LoadSceneNow("ClassicScene");
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e->Frame(1.0 / 60.0);
    }
    void Frame() {
        e->Frame(1.0 / 60.0);
        window->Show(*e);
    }
    // Rows 0 to 17 full but for one cell each, as still bricks of four cells.
    void FillToRow18() {
        GameManager& g = GameManager::Instance();
        for (int y = 0; y < 18; ++y) {
            const int gap = (y * 7) % 10;
            std::vector<BrickRules::Cell> row;
            for (int x = 0; x < 10; ++x)
                if (x != gap) row.push_back({x, y});
            for (std::size_t at = 0; at < row.size(); at += 4) {
                auto& o = e->CreateObject("Brick", g.brickRegion);
                Brick& b = o.AddComponent<Brick>();
                b.movable = false;
                b.brickType = static_cast<int>(at / 4 + y) % 7;
                b.clipRow = BrickRules::VISIBLE_ROWS;
                for (std::size_t k = at; k < std::min(row.size(), at + 4); ++k)
                    b.parts.push_back({row[k], &g.MakePart(o, b.brickType, false), nullptr});
                b.RedrawParts();
                b.UpdateCorner();
                g.bricks.insert(g.bricks.begin(), &b);
            }
        }
    }

    std::unique_ptr<BenchWindow> window;  // only when frames are drawn
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("grainfit-bench-" + std::to_string(getpid()));
    std::unique_ptr<engine::ServiceSet> set;
    std::unique_ptr<engine::Engine> e;
};

void BM_ClassicFrameWellFullToRow18(benchmark::State& state) {
    Classic screen(true);
    screen.NewGame();
    screen.Frames(60);  // past the fade-in
    screen.FillToRow18();
    GameManager& g = GameManager::Instance();
    if (const char* shot = std::getenv("BRICKS_BENCH_SHOT")) {  // a picture of what is measured
        screen.Frame();
        std::string error;
        screen.window->Screenshot(*screen.e, shot, error);
    }
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 20 == 0 && g.currentBrick && g.currentBrick->movable) {
            state.PauseTiming();
            // Keep a brick falling just above the stack instead of letting it lock and end the game.
            g.currentBrick->brickPos = {5, 20};
            g.currentBrick->lastMoveTime = screen.e->Time().RealTime();
            g.currentBrick->UpdateBrickPos();
            state.ResumeTiming();
        }
        screen.Frame();
    }
}
BENCHMARK(BM_ClassicFrameWellFullToRow18)->Unit(benchmark::kMillisecond);

// Each brick gets a random number of turns and a random column, then a hard drop, through the
// controller's own handlers, one frame per tap.
void BM_HeadlessBotGames(benchmark::State& state) {
    Classic game(false);
    std::mt19937 pick(11);
    long bricks = 0, games = 0;
    for (auto _ : state) {
        game.NewGame();
        GameManager& g = GameManager::Instance();
        const Brick* steered = nullptr;
        for (int frames = 0; g.State() != GameManager::GAMESTATE::ENDGAME && frames < 200000;
             ++frames) {
            Brick* b = g.currentBrick;
            if (b && b->movable && b != steered) {
                steered = b;
                ++bricks;
                for (int t = static_cast<int>(pick() % 4); t > 0; --t) g.OnRotatePress();
                const int side = static_cast<int>(pick() % 10) - 5;
                for (int s = 0; s < std::abs(side); ++s) {
                    side < 0 ? g.OnLeftPressDown() : g.OnRightPressDown();
                    game.Frames(1);
                    side < 0 ? g.OnLeftPressUp() : g.OnRightPressUp();
                }
                g.OnMoveFlashPress();
            }
            game.Frames(1);
        }
        ++games;
    }
    state.counters["games/s"] = benchmark::Counter(static_cast<double>(games), benchmark::Counter::kIsRate);
    state.counters["bricks/game"] = static_cast<double>(bricks) / std::max(1L, games);
}
BENCHMARK(BM_HeadlessBotGames)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
