// The screens' fitting rule and the decorative pulse, bob and spin, all by game time.
#include <gtest/gtest.h>

#include "menus/ScreenMotion.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"

using engine::Engine;

TEST(MobileScaler, MatchesByWidthOnlyOnRelativelyNarrowerScreens) {
    // A row expects 0 when its width divided by height is below the reference's, else 1. 1080 x
    // 2340 is about 0.46 against 0.5625 and gives 0; an equal ratio counts as not narrower, and
    // one pixel in either direction decides.
    const struct {
        float w, h;
        engine::Vec2 reference;
        int match;
    } rows[] = {
        {1080, 1920, {720, 1280}, 1},  // exactly 9:16
        {1080, 2340, {720, 1280}, 0},  // a tall phone
        {1536, 2048, {720, 1280}, 1},  // a tablet
        {720, 1281, {720, 1280}, 0},  {721, 1280, {720, 1280}, 1},
        {800, 600, {800, 600}, 1},    {799, 600, {800, 600}, 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(MobileScaler::GetMatch(r.w, r.h, r.reference), r.match) << r.w << " x " << r.h;
}

namespace {
class Motion : public ::testing::Test {
  protected:
    void Frames(int n, double seconds = 1.0 / 60) {
        for (int i = 0; i < n; ++i) e.Frame(seconds);
    }
    // Must stay ahead of o, which is bound to an object made by this engine during member
    // initialisation.
    Engine e;
    engine::GameObject& o = e.CreateObject("element");
};
}  // namespace

TEST_F(Motion, MobileScalerSetsItsCanvasFromTheScreenAtStart) {
    const struct {
        int w, h;
        float match;
    } rows[] = {{1080, 2340, 0}, {1536, 2048, 1}};
    for (const auto& r : rows) {
        // Set before the scaler is added, since it takes the size when it starts.
        e.SetScreenSize(r.w, r.h);
        auto& canvasObject = e.CreateObject("canvas");
        auto& canvas = canvasObject.AddComponent<engine::Canvas>();
        // Differs from both expected results, so the check fails unless the scaler writes the
        // field.
        canvas.matchWidthOrHeight = 0.5f;
        auto& scaler = canvasObject.AddComponent<MobileScaler>();
        Frames(1);
        EXPECT_EQ(scaler.width, r.w);
        EXPECT_EQ(scaler.height, r.h);
        EXPECT_EQ(canvas.matchWidthOrHeight, r.match) << r.w << " x " << r.h;
    }
}

TEST_F(Motion, AutoScaleTakesTwoSecondsEachWayAndStopsWithTime) {
    o.AddComponent<AutoScale>();
    Frames(1);  // starts; the tween runs from the next frame
    // The way from 1 to 0.9 takes 120 frames, so 60 frames are half of it: 1 - 0.05 = 0.95.
    Frames(60);
    EXPECT_NEAR(o.LocalScale().x, 0.95f, 1e-3) << "linear";
    Frames(60);
    EXPECT_NEAR(o.LocalScale().x, 0.9f, 1e-3);
    EXPECT_NEAR(o.LocalScale().y, 0.9f, 1e-3);
    EXPECT_NEAR(o.LocalScale().z, 1.0f, 1e-6);
    Frames(120);
    EXPECT_NEAR(o.LocalScale().x, 1.0f, 1e-3) << "and back";
    Frames(60);
    // Halfway through the second shrink, where a tween that still ran would change the scale.
    e.Time().SetTimeScale(0);
    const float held = o.LocalScale().x;
    Frames(120);
    EXPECT_EQ(o.LocalScale().x, held);
}

TEST_F(Motion, AutoMovementBobsUpItsDistanceInOneSecondAndBack) {
    o.SetPosition({1, 2, 0});
    o.AddComponent<AutoMovement>();
    Frames(1);
    // The bob covers 20 units: from y 2 to 22 in these 60 frames, back to 12 after 30 more and to
    // 2 after the last 30.
    Frames(60);
    EXPECT_NEAR(o.Position().y, 22.0f, 1e-3);
    EXPECT_NEAR(o.Position().x, 1.0f, 1e-6);
    Frames(30);
    EXPECT_NEAR(o.Position().y, 12.0f, 1e-3);
    Frames(30);
    EXPECT_NEAR(o.Position().y, 2.0f, 1e-3);
}

TEST_F(Motion, RotateTurnsClockwiseBySpeedEverySixtiethOfGameTime) {
    auto& spin = o.AddComponent<Rotate>();
    spin.speed = 3;
    o.SetLocalEuler({0, 0, 10});
    Frames(1);  // starts and records the angle
    // Speed 3 means 3 degrees per sixtieth of a second, so 60 frames turn 180 and z falls from 10
    // to -170.
    Frames(60);
    EXPECT_NEAR(o.LocalEuler().z, 10 - 180, 1e-3) << "180 degrees per second";
    // 30 frames of 1/30 s are again one second, so the turn is 180 once more and not the 90 that a
    // fixed step per frame would give.
    Frames(30, 1.0 / 30);
    EXPECT_NEAR(o.LocalEuler().z, 10 - 360, 1e-3)
        << "slow frames turn as far as the time they stand for";

    e.Time().SetTimeScale(0);
    Frames(60);
    EXPECT_NEAR(o.LocalEuler().z, 10 - 360, 1e-3) << "time scale 0 stops it";
    e.Time().SetTimeScale(1);

    o.SetActive(false);
    Frames(60);
    EXPECT_NEAR(o.LocalEuler().z, 10 - 360, 1e-3) << "still while inactive";
    o.SetActive(true);
    // The tolerance of 3.01 allows for one step of 3 degrees more or less around the restart.
    Frames(61);
    EXPECT_NEAR(o.LocalEuler().z, 10 - 540, 3.01) << "goes on from the stored angle";
    EXPECT_EQ(e.RoutineCount(), 1u) << "one spin, not one per activation";
}
