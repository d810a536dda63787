/*
 * Drives the engine's UI and message dialog as a player would: pointer events go into the input
 * queue, a frame runs, and the tests then look at click counters, PointerOverUi and the dialog's
 * current entry. Each test gets its own TestWorld and canvas, and buttons and panels are created
 * under that canvas. A press and its release go into separate frames, so a tap costs two frames.
 */
#include <gtest/gtest.h>

#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "unit/TestWorld.h"

using engine::PointerPhase;
using engine::Vec2;

namespace {
class UiTest : public ::testing::Test {
protected:
    void Touch(PointerPhase phase, Vec2 at) {
        w.engine->GetInput().QueuePointer({phase, at});
        w.Frames(1);
    }
    void Tap(Vec2 at) {
        Touch(PointerPhase::Down, at);
        Touch(PointerPhase::Up, at);
    }
    engine::Button& AddButton(const char* name, engine::Vec3 pos, int& counter) {
        auto& o = w.engine->CreateObject(name, &canvas);
        o.SetLocalPosition(pos);
        auto& b = o.AddComponent<engine::Button>();
        b.size = {200, 100};
        // The counter is held by reference, so it has to outlive every tap on this button.
        b.onClick = [&counter] { ++counter; };
        return b;
    }
    TestWorld w;
    // Built from w, so it must stay declared after it: members are initialised in declaration
    // order.
    engine::GameObject& canvas = [this]() -> engine::GameObject& {
        auto& c = w.engine->CreateObject("Canvas");
        c.AddComponent<engine::Canvas>();
        return c;
    }();
};
}  // namespace

TEST_F(UiTest, ClickNeedsPressAndReleaseOnTheSameButton) {
    int clicks = 0;
    AddButton("Play", engine::Canvas::FromTopLeft(360, 640), clicks);
    Tap({360, 640});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(w.engine->GetInput().PointerOverUi());
    Touch(PointerPhase::Down, {360, 640});
    // 260 units below the press point, well past a button 100 high.
    Touch(PointerPhase::Up, {360, 900});  // slid off before letting go
    EXPECT_EQ(clicks, 1);
    Tap({40, 40});
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(w.engine->GetInput().PointerOverUi());
}

TEST_F(UiTest, APanelOnTopBlocksWhatLiesBeneath) {
    int clicks = 0;
    AddButton("Play", engine::Canvas::FromTopLeft(360, 640), clicks);
    auto& overlay = w.engine->CreateObject("Overlay", &canvas);
    overlay.AddComponent<engine::Panel>();
    Tap({360, 640});
    EXPECT_EQ(clicks, 0);
    overlay.SetActive(false);
    Tap({360, 640});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, DialogActionsRunAtMostOnceAndOkOnlyCancelIsOk) {
    int ok = 0, cancel = 0;
    w.dialog->Show("Grainfit", "Swap?", engine::MessageDialog::Buttons::OkCancel, [&] { ++ok; }, [&] { ++cancel; });
    w.Frames(1);
    ASSERT_NE(w.dialog->Current(), nullptr);
    EXPECT_EQ(w.dialog->Current()->title, "Grainfit");
    EXPECT_TRUE(w.dialog->AnswerCancel());
    EXPECT_FALSE(w.dialog->AnswerOk());
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(cancel, 1);

    // With only an OK button there is no cancel action to pass, so AnswerCancel has to run the OK
    // action instead.
    int single = 0;
    w.dialog->Show("Message", "No video", engine::MessageDialog::Buttons::Ok, [&] { ++single; });
    EXPECT_TRUE(w.dialog->AnswerCancel());
    EXPECT_EQ(single, 1);
}

TEST_F(UiTest, DialogIsModalAndAnsweredThroughItsButtons) {
    int beneath = 0, ok = 0;
    AddButton("Play", engine::Canvas::FromTopLeft(360, 1100), beneath);
    w.dialog->Show("T", "x", engine::MessageDialog::Buttons::OkCancel, [&] { ++ok; });
    w.dialog->Show("Second", "waits", engine::MessageDialog::Buttons::Ok);
    w.Frames(20);
    Tap({360, 1100});
    EXPECT_EQ(beneath, 0);
    // Looks the button up afresh on each call, since the next dialog may put it elsewhere. It uses
    // EXPECT because gtest's ASSERT macros need a function returning void.
    auto okOnScreen = [&] {
        engine::GameObject* okButton = w.engine->Find("DialogOkButton");
        EXPECT_NE(okButton, nullptr);
        return okButton ? w.engine->GetCamera().WorldToScreen(okButton->Position()) : Vec2{};
    };
    const Vec2 first = okOnScreen();
    Tap(first);
    Tap(first);  // that spot is empty on the second dialog: it must not answer the first again
    EXPECT_EQ(ok, 1);
    ASSERT_NE(w.dialog->Current(), nullptr);
    EXPECT_EQ(w.dialog->Current()->title, "Second");
    w.Frames(20);
    Tap(okOnScreen());
    EXPECT_EQ(w.dialog->Current(), nullptr);
    // Current() is null as soon as the last dialog is answered, but its object is only expected to
    // be gone a frame later.
    w.Frames(1);
    EXPECT_EQ(w.engine->Find("MessageDialog"), nullptr);
}
