// How soon the engine next has work, which lets a window host wait instead of drawing frames that
// change nothing, and the time that passes between frames while it waits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "menus/ScreenMotion.h"
#include "platform/engine/Engine.h"

using engine::Engine;
using engine::Routine;

namespace {
constexpr double FRAME = 1.0 / 60;
// What SecondsUntilDue gives when nothing is scheduled. Infinity equals itself, so EXPECT_EQ works
// on it, but a difference of two infinities is not a number and EXPECT_NEAR would fail.
constexpr double NEVER = std::numeric_limits<double>::infinity();

// Each routine adds to resumed once its whole wait is over. Game waits on the clock that
// SetTimeScale slows or stops, Real on the one it leaves alone.
class Waiter : public engine::Component {
public:
    int resumed = 0;
    Routine Game(double seconds) {
        co_await engine::WaitSeconds{seconds};
        ++resumed;
    }
    Routine Real(double seconds) {
        co_await engine::WaitRealSeconds{seconds};
        ++resumed;
    }
    Routine Frames(int n) {
        for (int i = 0; i < n; ++i) co_await engine::NextFrame{};
        ++resumed;
    }
};

// Moves by Update for a while, asking for its frames as the engine tells it to.
class Glider : public engine::Component {
public:
    double left = 0;

protected:
    void Update() override {
        // Returning without WakeIn is what lets the engine rest once the movement is over.
        if (left <= 0) return;
        left -= engine().Time().UnscaledDeltaTime();
        // Nothing else tells the engine that this object is moving, so without the request it
        // would rest in the middle of the glide.
        if (left > 0) engine().WakeIn(0);
    }
};

class Rest : public ::testing::Test {
protected:
    // Frames until the engine has nothing more to do, the way a window settles; how many ran.
    int Settle() {
        int n = 0;
        // The limit of 1000 ends the loop for an engine that never comes to rest, so a test fails
        // on the count and does not hang.
        while (e.SecondsUntilDue() == 0 && n < 1000) {
            e.Frame(FRAME);
            ++n;
        }
        return n;
    }
    // Must stay above waiter, whose initialiser already uses the engine.
    Engine e;
    Waiter& waiter = e.CreateObject("waiter").AddComponent<Waiter>();
};
}  // namespace

TEST_F(Rest, EachKindOfWorkSaysHowSoonItIsDue) {
    const struct Case {
        const char* what;
        std::function<void(Engine&, Waiter&)> make;
        // In real seconds: 2 game seconds at half speed take 2 / 0.5 = 4, and with the clock
        // stopped they never pass.
        double due;
    } cases[] = {
        {"nothing", [](Engine&, Waiter&) {}, NEVER},
        {"a routine waiting 2 game seconds", [](Engine&, Waiter& w) { w.StartRoutine(w.Game(2)); }, 2},
        {"the same at half speed", [](Engine& e, Waiter& w) { e.Time().SetTimeScale(0.5); w.StartRoutine(w.Game(2)); }, 4},
        {"the same with the game clock stopped", [](Engine& e, Waiter& w) { e.Time().SetTimeScale(0); w.StartRoutine(w.Game(2)); }, NEVER},
        {"real seconds, clock stopped", [](Engine& e, Waiter& w) { e.Time().SetTimeScale(0); w.StartRoutine(w.Real(1.5)); }, 1.5},
        {"a routine of frames", [](Engine&, Waiter& w) { w.StartRoutine(w.Frames(3)); }, 0},
        {"a tween", [](Engine& e, Waiter& w) { e.Tweens().MoveX(w.gameObject(), 3, 1, w); }, 0},
        {"a tween with the game clock stopped", [](Engine& e, Waiter& w) { e.Time().SetTimeScale(0); e.Tweens().MoveX(w.gameObject(), 3, 1, w); }, NEVER},
        {"a tween on real time, clock stopped", [](Engine& e, Waiter& w) { e.Time().SetTimeScale(0); e.Tweens().MoveX(w.gameObject(), 3, 1, w).SetIgnoreTimeScale(true); }, 0},
        {"a frame asked for in 0.25 s", [](Engine& e, Waiter&) { e.WakeIn(0.25); }, 0.25},
        {"posted work", [](Engine& e, Waiter&) { e.Post([] {}); }, 0},
        {"a delayed call", [](Engine& e, Waiter&) { e.Invoke(3, [] {}); }, 3},
        {"a wake source", [](Engine& e, Waiter&) { (void)e.AddWakeSource([] { return 0.75; }); }, 0.75},
    };
    for (const Case& c : cases) {
        // A new engine for each case hides the fixture's, so a changed time scale or a pending
        // routine does not reach the next case.
        Engine e;
        Waiter& w = e.CreateObject("waiter").AddComponent<Waiter>();
        e.Frame(FRAME);
        e.Frame(FRAME);  // the object's start is done, and the frame after it
        // The engine has to be at rest first, otherwise the time read below could belong to the
        // start-up and not to the case.
        ASSERT_EQ(e.SecondsUntilDue(), NEVER) << c.what;
        c.make(e, w);
        const double due = e.SecondsUntilDue();
        if (std::isinf(c.due))
            EXPECT_TRUE(std::isinf(due)) << c.what << ": " << due;
        else
            EXPECT_NEAR(due, c.due, 1e-9) << c.what;
    }
}

TEST_F(Rest, AFrameThatDidWorkIsFollowedByOneMoreThenTheEngineRests) {
    e.Frame(FRAME);
    Settle();
    ASSERT_EQ(e.SecondsUntilDue(), NEVER);
    // Input, a posted task and a resized screen each change something the next frame may show.
    const std::function<void()> work[] = {
        [&] { e.GetInput().QueueKey(engine::Key::Space, true); },
        [&] { e.Post([] {}); },
        [&] { e.SetScreenSize(400, 711); },
    };
    // Each kind of work must make a frame due at once, take exactly two frames, and leave nothing
    // behind for the next kind.
    for (const auto& w : work) {
        w();
        EXPECT_EQ(e.SecondsUntilDue(), 0);
        EXPECT_EQ(Settle(), 2) << "the frame with the work and one to settle";
        EXPECT_EQ(e.SecondsUntilDue(), NEVER);
    }
}

TEST_F(Rest, TimePassedAtRestReachesTimersAsFramesWouldHave) {
    waiter.StartRoutine(waiter.Game(2));
    waiter.StartRoutine(waiter.Real(5));
    // Runs the frames that start the object and its routines, after which only the two timers are
    // left.
    Settle();
    double passed = 0;
    // A host that waits until each is due, then runs one ordinary frame.
    for (int wakes = 0; wakes < 2; ++wakes) {
        const double due = e.SecondsUntilDue();
        // Rest is given due minus one frame, which has to be more than zero.
        ASSERT_GT(due, FRAME);
        // Rest and the frame after it add up to due, so the timer runs out in that very frame. The
        // first wake comes about 2 s in, the second about 3 s later, when the 5 real seconds are
        // over.
        e.Rest(due - FRAME);
        e.Frame(FRAME);
        passed += due;
        EXPECT_EQ(waiter.resumed, wakes + 1) << "after " << passed << " s";
        Settle();
    }
    // The time scale is 1 throughout, so the clocks agree only if Rest moves both by the same
    // amount.
    EXPECT_NEAR(e.Time().RealTime(), e.Time().Time(), 1e-9);
    EXPECT_EQ(e.SecondsUntilDue(), NEVER);
}

TEST_F(Rest, WhatMovesByUpdateKeepsItsFramesUntilItStops) {
    Glider& glider = e.CreateObject("glider").AddComponent<Glider>();
    e.Frame(FRAME);
    Settle();
    glider.left = 0.5;
    // Setting left from outside asks for no frame, so the first one is run by hand. From then on
    // Update asks for the next.
    e.Frame(FRAME);
    const int frames = 1 + Settle();
    // Half a second is 30 frames, and one more settles the engine, which makes 31. The margin
    // allows for rounding in the repeated subtraction.
    EXPECT_NEAR(frames, 0.5 / FRAME + 1, 1.5);
    EXPECT_LE(glider.left, 0);
}

TEST_F(Rest, WorkPostedFromAnotherThreadWakesTheHost) {
    int woken = 0;
    e.SetPostWaker([&] { ++woken; });
    // Joining the thread makes its change to woken visible here before the count is read.
    std::thread([&] { e.Post([] {}); }).join();
    EXPECT_EQ(woken, 1);
    EXPECT_EQ(e.SecondsUntilDue(), 0);
    e.SetPostWaker(nullptr);
    // With the waker removed, posting still works but calls nobody, so the count stays at 1.
    e.Post([] {});
    EXPECT_EQ(woken, 1);
}

TEST_F(Rest, AmbientMotionsHoldStillOnceThePlayerIsAwayAndGoOnAtTheNextInput) {
    engine::GameObject& title = e.CreateObject("title");
    title.AddComponent<AutoScale>();
    e.SetAmbientRestAfter(1);
    e.Frame(FRAME);
    int moving = 0;
    // The limit is 10 seconds of frames, far beyond the rest time of 1 second.
    while (e.SecondsUntilDue() == 0 && moving < 600) {
        e.Frame(FRAME);
        ++moving;
    }
    // The margin of 0.05 s is three frames around the expected 60.
    EXPECT_NEAR(moving * FRAME, 1, 0.05) << "plays for the rest time, then holds";
    const float held = title.LocalScale().x;
    // Thirty seconds at rest must not show up as a jump in the motion, so the scale is compared
    // exactly.
    e.Rest(30);
    e.Frame(FRAME);
    EXPECT_EQ(title.LocalScale().x, held);
    EXPECT_EQ(e.SecondsUntilDue(), NEVER);

    // Moving the pointer is enough to count as the player's return; no press is needed.
    e.GetInput().QueuePointer({engine::PointerPhase::Move, {10, 10}});
    e.Frame(FRAME);
    EXPECT_NE(title.LocalScale().x, held) << "goes on from where it held, at the input's frame";
    EXPECT_EQ(e.SecondsUntilDue(), 0);
}

TEST_F(Rest, WithoutARestTimeAmbientMotionsNeverHold) {
    engine::GameObject& title = e.CreateObject("title");
    title.AddComponent<AutoMovement>();
    // Half a minute of frames without input, and the motion still wants the next one, as
    // SetAmbientRestAfter was not called.
    for (int i = 0; i < 60 * 30; ++i) e.Frame(FRAME);
    EXPECT_EQ(e.SecondsUntilDue(), 0);
}
