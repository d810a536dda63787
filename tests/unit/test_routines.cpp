/*
 * Drives coroutine routines, delayed calls and background workers frame by frame and checks when
 * each one advances or ends. A Host component writes each step of its routines into its log, and
 * the Routines fixture owns the engine that holds the host, so a test starts a routine, steps
 * frames of one sixtieth of a second and reads the log. The worker test needs no host: its results
 * go from other threads into a queue that the next Frame delivers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/engine/Engine.h"
#include "unit/TestWorld.h"

using engine::Engine;
using engine::NextFrame;
using engine::Routine;
using engine::WaitRealSeconds;
using engine::WaitSeconds;

namespace {
class Host : public engine::Component {
public:
    std::vector<std::string> log;
    Routine Waits(double seconds, std::string tag) {
        log.push_back(tag + ":start");
        co_await WaitSeconds{seconds};
        log.push_back(tag + ":end");
    }
    Routine WaitsReal(double seconds) {
        co_await WaitRealSeconds{seconds};
        log.push_back("real:end");
    }
    Routine EveryFrame(int frames) {
        for (int i = 0; i < frames; ++i) {
            log.push_back("tick" + std::to_string(i));
            co_await NextFrame{};
        }
    }
};

class Routines : public ::testing::Test {
protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Frame(1.0 / 60.0);
    }
    // Declared before host, because members are initialised in declaration order and host is bound
    // to an object this engine creates.
    Engine e;
    Host& host = e.CreateObject("host").AddComponent<Host>();
};
}  // namespace

TEST_F(Routines, RunsAtOnceUntilItsFirstWait) {
    host.StartRoutine(host.EveryFrame(3));
    EXPECT_EQ(host.log, (std::vector<std::string>{"tick0"}));
    Frames(1);
    EXPECT_EQ(host.log.back(), "tick1");
    // Five frames are more than the loop needs: tick2 is logged, the loop ends, and the frames
    // left over must add nothing.
    Frames(5);
    EXPECT_EQ(host.log.size(), 3u);
    EXPECT_EQ(e.RoutineCount(), 0u);
}

TEST_F(Routines, GameSecondsFollowTheTimeScaleRealSecondsDoNot) {
    struct Case {
        double scale;
        int framesToGame, framesToReal;
    };
    // At scale 0.5 a frame of 1/60 s adds only 1/120 s of game time, so one game second takes 120
    // frames while the real wait still ends at frame 60.
    for (const Case c : {Case{1, 60, 60}, Case{0.5, 120, 60}}) {
        // Without this the second case would find the first one's "game:end" in its first frame.
        host.log.clear();
        e.Time().SetTimeScale(c.scale);
        host.StartRoutine(host.Waits(1.0, "game"));
        host.StartRoutine(host.WaitsReal(1.0));
        int gameAt = -1, realAt = -1;
        // The bound of 200 keeps a wait that never ends from hanging the test; its frame number
        // stays -1 and fails the comparison.
        for (int f = 1; f <= 200 && (gameAt < 0 || realAt < 0); ++f) {
            Frames(1);
            auto has = [&](const char* s) { return std::find(host.log.begin(), host.log.end(), s) != host.log.end(); };
            if (gameAt < 0 && has("game:end")) gameAt = f;
            if (realAt < 0 && has("real:end")) realAt = f;
        }
        EXPECT_EQ(gameAt, c.framesToGame) << "scale " << c.scale;
        EXPECT_EQ(realAt, c.framesToReal) << "scale " << c.scale;
    }
}

TEST_F(Routines, ZeroWaitCompletesAtOnce) {
    host.StartRoutine(host.Waits(0, "zero"));
    EXPECT_EQ(host.log, (std::vector<std::string>{"zero:start", "zero:end"}));
}

TEST_F(Routines, StopWithTheirOwnerDeactivatedOrDestroyed) {
    host.StartRoutine(host.Waits(0.5, "a"));
    // Active again before a frame runs, so a routine that was merely paused would still finish
    // within the 60 frames.
    host.gameObject().SetActive(false);
    host.gameObject().SetActive(true);
    Frames(60);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "a:end"), 0) << "deactivation stops routines";

    host.StartRoutine(host.Waits(0.5, "b"));
    const std::vector<std::string>* log = &host.log;
    const std::size_t before = log->size();
    e.Destroy(host.gameObject());
    e.Frame(1.0 / 60.0);  // the destroyed host is freed at the end of this frame
    // host may no longer be touched here, so the engine's own count is read instead of the log.
    EXPECT_EQ(e.RoutineCount(), 0u);
    Frames(60);
    EXPECT_EQ(e.RoutineCount(), 0u);
    (void)before;
}

TEST_F(Routines, DelayedCallsSurviveDeactivationButNotDestruction) {
    int calls = 0;
    host.Invoke(0.5, [&] { ++calls; });
    host.gameObject().SetActive(false);
    // Half a second is 30 frames; one more absorbs rounding in the summed time.
    Frames(31);
    EXPECT_EQ(calls, 1);
    // Queued while the host is still inactive, then dropped with it, so calls stays at 1.
    host.Invoke(0.5, [&] { ++calls; });
    e.Destroy(host.gameObject());
    Frames(60);
    EXPECT_EQ(calls, 1);
}

TEST_F(Routines, StopOneRoutineLeavesOthers) {
    const auto first = host.StartRoutine(host.Waits(0.1, "x"));
    host.StartRoutine(host.Waits(0.1, "y"));
    host.StopRoutine(first);
    Frames(10);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "x:end"), 0);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "y:end"), 1);
}

// A slow worker still answers on the first frame after the wait, as a fast one does.
TEST(EngineWorkers, WaitForAsyncHoldsUntilEveryWorkerHasPosted) {
    Engine e;
    LogCapture log;
    std::atomic<bool> release{false};
    std::vector<std::string> got;
    e.RunAsync<int>(
        [&] {
            while (!release.load()) std::this_thread::yield();
            return 7;
        },
        [&](int v) { got.push_back("slow " + std::to_string(v)); });
    e.RunAsync<int>([] { return 1; }, [&](int v) { got.push_back("fast " + std::to_string(v)); });
    // A worker that throws must skip its callback yet still count as finished, or WaitForAsync
    // would not return.
    e.RunAsync<int>([]() -> int { throw std::runtime_error("disk gone"); }, [&](int) { got.push_back("thrown"); });
    // The release has to come from another thread, since this one is blocked in WaitForAsync.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        release = true;
    });
    e.WaitForAsync();
    EXPECT_EQ(e.PendingAsync(), 0);
    EXPECT_TRUE(got.empty()) << "results arrive with a frame, on the main thread";
    e.Frame(1.0 / 60.0);
    // The order in which workers post is not fixed, so the results are sorted before the
    // comparison.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"fast 1", "slow 7"}));
    EXPECT_TRUE(log.Contains("Worker stopped by an exception: disk gone"));
    e.WaitForAsync();  // nothing left: returns at once
    opener.join();
}
