#include <gtest/gtest.h>

#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"

using engine::Ease;
using engine::Engine;
using engine::LoopType;
using engine::Vec3;

TEST(Easing, CurveTable) {
    struct Row {
        Ease ease;
        float t, expected;
    };
    const Row rows[] = {
        {Ease::Linear, 0.25f, 0.25f},   {Ease::InSine, 0.5f, 0.29289f},  {Ease::OutSine, 0.5f, 0.70711f},
        {Ease::OutQuad, 0.5f, 0.75f},   {Ease::InQuad, 0.5f, 0.25f},     {Ease::InOutSine, 0.5f, 0.5f},
        {Ease::OutSine, 0.0f, 0.0f},    {Ease::InSine, 1.0f, 1.0f},      {Ease::OutBack, 1.0f, 1.0f},
        {Ease::Linear, -1.0f, 0.0f},    {Ease::OutQuad, 2.0f, 1.0f},
    };
    for (const Row& r : rows) EXPECT_NEAR(engine::Evaluate(r.ease, r.t), r.expected, 1e-4) << static_cast<int>(r.ease);
    EXPECT_EQ(engine::DEFAULT_EASE, Ease::OutQuad);
}

namespace {
class Tweens : public ::testing::Test {
protected:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) e.Frame(1.0 / 60.0);
    }
    Engine e;
    engine::GameObject& o = e.CreateObject("target");
};
}  // namespace

TEST_F(Tweens, MoveReachesTargetAndCallsBackOnce) {
    int done = 0;
    e.Tweens().Move(o, {6, 0, 0}, 0.5).SetEase(Ease::Linear).OnComplete([&] { ++done; });
    Frames(1);
    EXPECT_NEAR(o.Position().x, 0.2, 1e-4);
    Frames(14);
    EXPECT_NEAR(o.Position().x, 3, 1e-3);
    Frames(30);
    EXPECT_FLOAT_EQ(o.Position().x, 6);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(e.Tweens().Count(), 0u);
}

TEST_F(Tweens, SingleAxisLeavesTheOthers) {
    o.SetPosition({1, 2, 3});
    e.Tweens().MoveX(o, 5, 0.1);
    Frames(20);
    EXPECT_EQ(o.Position(), Vec3(5, 2, 3));
}

TEST_F(Tweens, YoyoLoopsForeverGoBackAndForth) {
    e.Tweens().Scale(o, {2, 2, 1}, 1.0).SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo);
    Frames(60);
    EXPECT_NEAR(o.LocalScale().x, 2, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.LocalScale().x, 1.5, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.LocalScale().x, 1, 1e-3);
    EXPECT_EQ(e.Tweens().Count(), 1u);
}

TEST_F(Tweens, SequenceRestartsAndFiresStepCallbacksEachLoop) {
    int there = 0, back = 0;
    auto& seq = e.Tweens().CreateSequence();
    seq.Append(e.Tweens().Move(o, {2, 0, 0}, 0.5).SetEase(Ease::Linear).OnComplete([&] { ++there; }));
    seq.Append(e.Tweens().Move(o, {0, 0, 0}, 0.5).SetEase(Ease::Linear).OnComplete([&] { ++back; }));
    seq.SetLoops(-1, LoopType::Restart);
    EXPECT_EQ(e.Tweens().Count(), 1u) << "appended tweens belong to the sequence";
    Frames(30);
    EXPECT_NEAR(o.Position().x, 2, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.Position().x, 0, 1e-3);
    Frames(60 * 3 + 15);
    EXPECT_EQ(there, 4);
    EXPECT_EQ(back, 4);
}

TEST_F(Tweens, LeftoverTimeCarriesIntoTheNextLoop) {
    e.Tweens().MoveX(o, 1, 0.1).SetEase(Ease::Linear).SetLoops(-1, LoopType::Restart);
    e.Frame(0.01);
    e.Frame(0.25);  // two and a half loops in one frame
    EXPECT_NEAR(o.Position().x, 0.6, 1e-3);
}

TEST_F(Tweens, ZeroDurationCompletesOnItsFirstStep) {
    bool done = false;
    e.Tweens().Move(o, {1, 1, 0}, 0).OnComplete([&] { done = true; });
    Frames(2);
    EXPECT_TRUE(done);
    EXPECT_EQ(o.Position(), Vec3(1, 1, 0));
}

TEST_F(Tweens, GoneTargetFinishesQuietlyAndKillAllStopsEverything) {
    bool called = false;
    e.Tweens().Move(o, {9, 9, 0}, 1).OnComplete([&] { called = true; });
    auto& other = e.CreateObject("other");
    e.Tweens().Scale(other, {3, 3, 3}, 1);
    e.Destroy(o);
    Frames(90);
    EXPECT_FALSE(called);
    e.Tweens().Scale(other, {5, 5, 5}, 1);
    e.Tweens().KillAll();
    Frames(90);
    EXPECT_EQ(e.Tweens().Count(), 0u);
    EXPECT_LT(other.LocalScale().x, 5);
}

TEST_F(Tweens, CreatedDuringAFrameStartNextFrame) {
    struct Starter : engine::Component {
        void Update() override {
            if (!done) engine().Tweens().MoveX(gameObject(), 1, 1).SetEase(Ease::Linear);
            done = true;
        }
        bool done = false;
    };
    o.AddComponent<Starter>();
    Frames(1);
    EXPECT_FLOAT_EQ(o.Position().x, 0);
    Frames(30);
    EXPECT_NEAR(o.Position().x, 0.5, 1e-3);
}

TEST_F(Tweens, KillAllFromACallbackIsSafe) {
    auto& seq = e.Tweens().CreateSequence();
    seq.Append(e.Tweens().MoveX(o, 1, 0.1).OnComplete([&] { e.Tweens().KillAll(); }));
    seq.Append(e.Tweens().MoveX(o, 2, 0.1));
    Frames(30);
    EXPECT_EQ(e.Tweens().Count(), 0u);
    EXPECT_NEAR(o.Position().x, 1, 1e-3);
}
