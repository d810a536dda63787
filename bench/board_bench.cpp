// The board's hot spots: the end-of-game test and the queue builder on a crowded board, and one
// frame (update and draw, software renderer, 720 x 1280) of the board screen during a clear.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "BenchWindow.h"
#include "audio/SoundManager.h"
#include "board/Block.h"
#include "board/CellModel.h"
#include "board/BoardRules.h"
#include "board/GameGrainfit.h"
#include "board_screens/BoardEffects.h"
#include "board_screens/GrainfitScene.h"
#include "app/Composition.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/ServiceSet.h"

namespace {

// This thread's processor time: on a busy machine a frame's wall time also counts the time it
// waited for a core.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Crowded: every other cell taken in a pattern that leaves only small holes.
BoardRules::Board Crowded() {
    BoardRules::Board b = BoardRules::EmptyBoard();
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y) b[x][y] = ((x * 7 + y * 3) % 5 == 0) ? -1 : 0;
    for (int x = 0; x < 9; ++x) b[x][(3 * (x % 3) + x / 3) % 9] = BoardRules::BLOCKED;
    return b;
}

void BM_EndOfGameTestCrowded(benchmark::State& state) {
    const BoardRules::Board board = Crowded();
    const int types[3] = {Config::TYPE_BLOCK_X, Config::TYPE_BLOCK_5_O_NGANG, Config::TYPE_BLOCK_U_3_2};
    for (auto _ : state) {
        bool any = false;
        for (int t : types) any |= BoardRules::FitsAnywhere(board, *Config::GetArrayBlockFromType(t));
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_EndOfGameTestCrowded);

// A whole game screen on the software renderer, as the headless game runs it.
struct Screen {
    Screen() {
        engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
        set = std::make_unique<engine::ServiceSet>(engine::ServiceSet::Headless(GRAINFIT_RESOURCES, dir.string()));
        set->store.SetInt("run_tutorial", 0);
        e = std::make_unique<engine::Engine>();
        set->Attach(*e);
        window.Open(set->resources, set->sheet);
        e->RegisterScene("SplashScene", BuildSplashScene);
        e->RegisterScene("HomeScene", [](engine::Engine&) {});
        e->RegisterScene("GrainfitScene", BuildGrainfitScene);
        e->LoadSceneNow("SplashScene");
        Frames(2);
        e->LoadSceneNow("GrainfitScene");
        Frames(20);
    }
    ~Screen() {
        set->Detach();
        e.reset();
        set.reset();
        std::filesystem::remove_all(dir);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e->Frame(1.0 / 60.0);
    }
    // One frame as the window runs it: update, paint what changed, show it.
    void Frame() {
        e->Frame(1.0 / 60.0);
        window.Show(*e);
    }
    // Fills rows 0 to 2 but for one cell and drops a single block there, so three rows and three
    // squares start to clear.
    void StartClear() {
        GameGrainfit& g = GameGrainfit::Instance();
        BoardRules::Board board = BoardRules::EmptyBoard();
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 3; ++y) board[x][y] = 0;
        board[4][1] = -1;
        g.LayBoard(board);
        g.LayQueue({-1, 0, -1});
        Block& b = *g.Queue()[0];
        Frames(1);
        auto& input = e->GetInput();
        const engine::Vec3 c = GameGrainfit::CellCenter(4, 1);
        const float half = Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
        const engine::Vec3 touch{c.x - half + Config::CELL_SIZE * 0.5f, b.originCenterBlockPos.y + (c.y - half - b.originCenterBlockPos.y) / 1.3f, 0};
        input.QueuePointer({engine::PointerPhase::Down, e->GetCamera().WorldToScreen(b.originCenterBlockPos)});
        Frames(1);
        input.QueuePointer({engine::PointerPhase::Move, e->GetCamera().WorldToScreen(touch)});
        Frames(6);
        input.QueuePointer({engine::PointerPhase::Up, e->GetCamera().WorldToScreen(touch)});
        Frames(2);
    }

    // Fills the board but for a three-long gap in the middle row and drops the piece that fits
    // it: a row, three columns and three squares clear at once, with a diamond, the banner and
    // the bursts of 51 cells, the busiest clear a single drop makes.
    void StartSevenLineClear() {
        GameGrainfit& g = GameGrainfit::Instance();
        BoardRules::Board board;
        for (auto& column : board) column.fill(0);
        for (int x = 3; x <= 5; ++x) board[x][4] = -1;
        for (auto [x, y] : {std::array{0, 0}, {1, 3}, {2, 6}, {6, 1}, {7, 5}, {8, 8}, {0, 7}, {8, 2}}) board[x][y] = -1;
        g.LayBoard(board);
        g.LayQueue({Config::TYPE_BLOCK_3_O_NGANG, -1, -1}, true);
        Block& b = *g.Queue()[0];
        for (int i = 0; i < 30; ++i) Frame();  // drawn, so the board is a still picture before the drop
        auto& input = e->GetInput();
        const engine::Vec3 c = GameGrainfit::CellCenter(3, 4);
        const float half = Config::CELL_SIZE * Config::CELL_SCALE_SELECTION * 0.5f;
        const engine::Vec3 touch{c.x - half + Config::CELL_SIZE * b.w * 0.5f,
                                 b.originCenterBlockPos.y + (c.y - half - b.originCenterBlockPos.y) / 1.3f, 0};
        input.QueuePointer({engine::PointerPhase::Down, e->GetCamera().WorldToScreen(b.originCenterBlockPos)});
        Frames(1);
        input.QueuePointer({engine::PointerPhase::Move, e->GetCamera().WorldToScreen(touch)});
        Frames(6);
        input.QueuePointer({engine::PointerPhase::Up, e->GetCamera().WorldToScreen(touch)});
        Frames(2);
    }

    BenchWindow window;  // first made, last gone: the fonts need SDL around them
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("grainfit-bench-" + std::to_string(getpid()));
    std::unique_ptr<engine::ServiceSet> set;
    std::unique_ptr<engine::Engine> e;
};

void BM_QueueBuilderCrowded(benchmark::State& state) {
    Screen screen;
    GameGrainfit& g = GameGrainfit::Instance();
    g.LayBoard(Crowded());
    for (auto _ : state) {
        g.createNewBlockQueue();
        state.PauseTiming();
        screen.Frames(1);  // lets the replaced pieces go
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QueueBuilderCrowded)->Unit(benchmark::kMicrosecond);

void BM_BoardFrameDuringClear(benchmark::State& state) {
    Screen screen;
    // One clear first: the first after the screen loads follows a full repaint, when nothing is
    // kept yet, and would weigh on few iterations.
    screen.StartClear();
    for (int i = 0; i < 30; ++i) screen.Frame();
    int framesLeft = 0;
    for (auto _ : state) {
        if (framesLeft == 0) {
            state.PauseTiming();
            screen.StartClear();
            framesLeft = 25;  // the shrink lasts 30 frames; stay inside it
            state.ResumeTiming();
        }
        screen.Frame();
        --framesLeft;
    }
}
BENCHMARK(BM_BoardFrameDuringClear)->Unit(benchmark::kMillisecond);

// Every frame of a seven-line clear, drawn: the swelling and shrinking cells, the flashes, the
// bursts, the board's pulse, the banner until it has gone, the floating score and the flying
// diamond, as the window paints them. The first frame is the one where the cleared blocks leave
// the kept picture; `first_ms` is the slowest of those, `worst_ms` the slowest frame of all and
// `worst_cpu_ms` the most processor time a frame took.
void BM_BoardFrameDuringSevenLineClear(benchmark::State& state) {
    Screen screen;
    screen.StartSevenLineClear();  // as above: the first clear after the load is not the one to time
    for (int i = 0; i < 30; ++i) screen.Frame();
    constexpr int FRAMES_OF_A_CLEAR = static_cast<int>(BoardEffects::BANNER_SECONDS * 60) - 1;
    int framesLeft = 0;
    double worst = 0, first = 0, worstCpu = 0;
    for (auto _ : state) {
        if (framesLeft == 0) {
            state.PauseTiming();
            screen.StartSevenLineClear();
            framesLeft = FRAMES_OF_A_CLEAR;
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = ThreadCpuMs();
        screen.Frame();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, ms);
        worstCpu = std::max(worstCpu, ThreadCpuMs() - cpu0);
        if (framesLeft == FRAMES_OF_A_CLEAR) first = std::max(first, ms);
        --framesLeft;
    }
    state.counters["worst_ms"] = worst;
    state.counters["first_ms"] = first;
    state.counters["worst_cpu_ms"] = worstCpu;
}
BENCHMARK(BM_BoardFrameDuringSevenLineClear)->Unit(benchmark::kMillisecond);

// Every frame of handling a piece, drawn: the lift with its shadow, a drag over the board where
// the piece sits on each landing in turn and the landing shows, a drag off it, and the glide back
// to the slot after a refused drop. `worst_ms` is the slowest frame.
void BM_BoardFrameWhileHandling(benchmark::State& state) {
    Screen screen;
    GameGrainfit& g = GameGrainfit::Instance();
    g.LayBoard(BoardRules::EmptyBoard());
    g.LayQueue({Config::TYPE_BLOCK_3_O_NGANG, -1, -1});
    for (int i = 0; i < 30; ++i) screen.Frame();
    auto& input = screen.e->GetInput();
    auto& camera = screen.e->GetCamera();
    const engine::Vec3 slot = g.Queue()[0]->originCenterBlockPos;
    constexpr int FRAMES = 48;  // a lift, a drag across and off the board, a glide home, a rest
    int frame = 0;
    double worst = 0;
    for (auto _ : state) {
        if (frame == 0)
            input.QueuePointer({engine::PointerPhase::Down, camera.WorldToScreen(slot)});
        if (frame > 0 && frame < 30)
            input.QueuePointer(
                {engine::PointerPhase::Move,
                 camera.WorldToScreen({-2.0f + 0.14f * frame, -2.4f + 0.1f * frame, 0})});
        if (frame == 30)
            input.QueuePointer(
                {engine::PointerPhase::Move, camera.WorldToScreen({0.5f, -3.3f, 0})});
        if (frame == 32)
            input.QueuePointer({engine::PointerPhase::Up, camera.WorldToScreen({0.5f, -3.3f, 0})});
        const auto t0 = std::chrono::steady_clock::now();
        screen.Frame();
        worst = std::max(
            worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                       .count());
        frame = (frame + 1) % FRAMES;
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_BoardFrameWhileHandling)->Unit(benchmark::kMillisecond);

// The board screen with nothing moving: the frame still runs its update and compares the picture.
void BM_BoardFrameIdle(benchmark::State& state) {
    Screen screen;
    screen.Frame();
    for (auto _ : state) screen.Frame();
}
BENCHMARK(BM_BoardFrameIdle)->Unit(benchmark::kMillisecond);

// A full repaint of the board screen, as after a scene change or a resize.
void BM_BoardFullRepaint(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.window.Invalidate();
        screen.Frame();
    }
}
BENCHMARK(BM_BoardFullRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
