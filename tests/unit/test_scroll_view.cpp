// The scroll view: the offset stays between its ends whatever moves it (a jump, a drag, a fling,
// the wheel), a press that travels scrolls instead of clicking, and what lies below the view is
// touched only inside it.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/Canvas.h"
#include "platform/render/RenderList.h"
#include "platform/render/ScrollView.h"
#include "platform/render/UiBuild.h"
#include "unit/TestWorld.h"

using engine::PointerPhase;
using engine::Vec2;

namespace {

constexpr int ROWS = 20;
constexpr float ROW = 100;  // a row's height; the view shows eight

// A 600 x 800 view in the middle of the screen (x 60..660, y 240..1040) over twenty buttons.
struct ScrollWorld {
    ScrollWorld() {
        engine::Engine& e = *w.engine;
        engine::GameObject& root = e.CreateObject("Canvas");
        root.AddComponent<engine::Canvas>();
        engine::GameObject& holder = e.CreateObject("List", &root);
        view = &holder.AddComponent<engine::ScrollView>();
        engine::GameObject& content = e.CreateObject("Rows", &holder);
        view->content = &content;
        view->contentHeight = ROWS * ROW;
        for (int i = 0; i < ROWS; ++i)
            rows.push_back(&engine::ui::AddButton(e, &content, "Row" + std::to_string(i), {0, -ROW * (i + 0.5f), 0},
                                                  {600, ROW - 4}, "", engine::Color::White(), [] {}));
        view->ScrollTo(0);
        w.Frames(2);
    }
    void Pointer(PointerPhase phase, Vec2 at, int frames = 1) {
        w.engine->GetInput().QueuePointer({phase, at});
        w.Frames(frames);
    }
    // A drag from `from` by `dy` reference pixels in `steps` frames, then a release where it stopped.
    void Drag(Vec2 from, float dy, int steps, int restBeforeRelease) {
        Pointer(PointerPhase::Down, from);
        for (int i = 1; i <= steps; ++i) Pointer(PointerPhase::Move, {from.x, from.y + dy * i / steps});
        w.Frames(restBeforeRelease);
        Pointer(PointerPhase::Up, {from.x, from.y + dy});
    }
    void Settle() {
        for (int i = 0; i < 240 && view->Moving(); ++i) w.Frames(1);
    }
    float ContentY() const { return view->content->LocalPosition().y; }
    int Clicks() const {
        int n = 0;
        for (auto* r : rows) n += r->clicks;
        return n;
    }

    TestWorld w;
    engine::ScrollView* view = nullptr;
    std::vector<engine::Button*> rows;
};

}  // namespace

TEST(ScrollView, TheOffsetStaysBetweenItsEnds) {
    struct Row {
        float contentHeight, scrollTo, expected;
    };
    const Row rows[] = {
        {2000, -50, 0}, {2000, 500, 500}, {2000, 1200, 1200}, {2000, 5000, 1200}, {300, 100, 0}, {800, 10, 0},
    };
    for (const Row& r : rows) {
        ScrollWorld s;
        s.view->contentHeight = r.contentHeight;
        s.view->ScrollTo(r.scrollTo);
        EXPECT_FLOAT_EQ(s.view->Offset(), r.expected) << r.contentHeight << " to " << r.scrollTo;
        // The content's origin sits on the view's top edge, raised by the offset.
        EXPECT_FLOAT_EQ(s.ContentY(), 400 + r.expected);
        EXPECT_EQ(s.view->CanScroll(), r.contentHeight > 800);
    }
}

TEST(ScrollView, AShorterListPullsTheOffsetBackInside) {
    ScrollWorld s;
    s.view->ScrollTo(1200);
    s.view->contentHeight = 1000;
    s.w.Frames(1);
    EXPECT_FLOAT_EQ(s.view->Offset(), 200);
    EXPECT_FLOAT_EQ(s.ContentY(), 600);
}

TEST(ScrollView, TheContentFollowsTheFingerAndTheButtonUnderItDoesNotClick) {
    ScrollWorld s;
    // Up by 300 pixels over ten frames, then held still before letting go: no fling.
    s.Drag({360, 900}, -300, 10, 30);
    EXPECT_NEAR(s.view->Offset(), 300, 0.01);
    s.Settle();
    EXPECT_NEAR(s.view->Offset(), 300, 0.01);
    EXPECT_EQ(s.Clicks(), 0);
    for (auto* r : s.rows) EXPECT_FALSE(r->IsPressed());
    // And back down past the top: it stops there, and answers a turn back at once.
    engine::Engine& e = *s.w.engine;
    e.GetInput().QueuePointer({PointerPhase::Down, {360, 500}});
    e.GetInput().QueuePointer({PointerPhase::Move, {360, 1000}});
    s.w.Frames(1);
    EXPECT_FLOAT_EQ(s.view->Offset(), 0);
    s.Pointer(PointerPhase::Move, {360, 950});
    EXPECT_NEAR(s.view->Offset(), 50, 0.01);
    s.w.Frames(30);
    s.Pointer(PointerPhase::Up, {360, 950});
}

TEST(ScrollView, APressThatBarelyMovesStillClicks) {
    struct Row {
        float travel;
        int clicks;
    };
    const Row rows[] = {{0, 1}, {8, 1}, {11.5f, 1}, {13, 0}, {40, 0}};
    for (const Row& r : rows) {
        ScrollWorld s;
        s.Drag({360, 590}, -r.travel, 2, 0);  // on Row3
        EXPECT_EQ(s.rows[3]->clicks, r.clicks) << "moved " << r.travel;
        EXPECT_EQ(s.Clicks(), r.clicks) << "moved " << r.travel;
    }
}

TEST(ScrollView, AFlingGlidesOnAndStopsAtTheEnds) {
    struct Row {
        const char* what;
        float startOffset, fingerMove;  // pixels, over four frames
        float atLeast, atMost;          // where it comes to rest
    };
    const Row rows[] = {
        {"a gentle flick up glides on", 0, -120, 200, 1199},
        {"a hard flick up stops at the bottom end", 0, -400, 1200, 1200},
        {"a hard flick down stops at the top end", 900, 400, 0, 0},
        {"a flick against the end it rests on goes nowhere", 0, 200, 0, 0},
    };
    for (const Row& r : rows) {
        ScrollWorld s;
        s.view->ScrollTo(r.startOffset);
        s.Drag({360, 640}, r.fingerMove, 4, 0);
        const float released = s.view->Offset();
        s.Settle();
        EXPECT_FALSE(s.view->Moving()) << r.what;
        EXPECT_GE(s.view->Offset(), r.atLeast) << r.what;
        EXPECT_LE(s.view->Offset(), r.atMost) << r.what;
        if (r.atLeast > 0 && r.atLeast < 1200) {
            EXPECT_GT(s.view->Offset(), released + 50) << r.what;
        }
        // At rest nothing moves any more.
        const float y = s.ContentY();
        s.w.Frames(20);
        EXPECT_EQ(s.ContentY(), y) << r.what;
        EXPECT_EQ(s.Clicks(), 0) << r.what;
    }
}

TEST(ScrollView, MotionRunsOnUnscaledTime) {
    ScrollWorld s;
    s.w.engine->Time().SetTimeScale(0);
    s.Drag({360, 640}, -200, 4, 0);
    const float released = s.view->Offset();
    s.Settle();
    EXPECT_GT(s.view->Offset(), released + 50);
    EXPECT_FALSE(s.view->Moving());
}

TEST(ScrollView, TheWheelScrollsTheViewUnderTheMouse) {
    ScrollWorld s;
    engine::Input& in = s.w.engine->GetInput();
    in.QueueWheel({360, 640}, -2);  // towards the player: down the list
    s.w.Frames(1);
    s.Settle();
    EXPECT_NEAR(s.view->Offset(), 180, 0.01);
    in.QueueWheel({360, 640}, 5);
    s.w.Frames(1);
    s.Settle();
    EXPECT_FLOAT_EQ(s.view->Offset(), 0);
    in.QueueWheel({700, 640}, -2);  // beside the view
    s.w.Frames(1);
    s.Settle();
    EXPECT_FLOAT_EQ(s.view->Offset(), 0);
    EXPECT_EQ(s.Clicks(), 0);
    // The wheel neither presses nor moves the pointer the game reads.
    EXPECT_FALSE(in.GetPointer());
}

TEST(ScrollView, ButtonsOutsideTheViewCannotBePressed) {
    ScrollWorld s;
    // Row 8 lies just below the view's bottom edge (y 1040..1140 on the screen).
    engine::RenderList list;
    list.Build(*s.w.engine, &s.w.sheet);
    const engine::DrawItem* below = list.HitTest({360, 1090});
    EXPECT_TRUE(!below || below->source != s.rows[8]);
    s.Drag({360, 1090}, 0, 1, 0);
    EXPECT_EQ(s.rows[8]->clicks, 0);
    // Scrolled into view, it clicks.
    s.view->ScrollTo(300);
    s.w.Frames(1);
    s.Drag({360, 790}, 0, 1, 0);
    EXPECT_EQ(s.rows[8]->clicks, 1);
    // Row 2 (y 140..240) is now above the top edge, where the view's neighbour would take the touch.
    s.Drag({360, 190}, 0, 1, 0);
    EXPECT_EQ(s.rows[2]->clicks, 0);
    s.Drag({360, 250}, 0, 1, 0);
    EXPECT_EQ(s.rows[3]->clicks, 1);
}

TEST(ScrollView, NestedViewsClipToTheirOverlap) {
    ScrollWorld s;
    engine::Engine& e = *s.w.engine;
    // An inner view of 300 x 300 whose lower half hangs below the outer one's bottom edge.
    engine::GameObject& inner = e.CreateObject("Inner", s.view->content);
    inner.SetLocalPosition({0, -800, 0});
    auto& innerView = inner.AddComponent<engine::ScrollView>();
    innerView.size = {300, 300};
    engine::GameObject& innerContent = e.CreateObject("InnerRows", &inner);
    innerView.content = &innerContent;
    auto& deep = engine::ui::AddButton(e, &innerContent, "Deep", {0, -150, 0}, {300, 300}, "", engine::Color::White(), [] {});
    innerView.ScrollTo(0);
    s.w.Frames(2);
    engine::RenderList list;
    list.Build(e, &s.w.sheet);
    const auto item = std::find_if(list.Items().begin(), list.Items().end(),
                                   [&](const engine::DrawItem& i) { return i.source == &deep; });
    ASSERT_NE(item, list.Items().end());
    ASSERT_TRUE(item->clipped);
    EXPECT_FLOAT_EQ(item->clip.x, 210);
    EXPECT_FLOAT_EQ(item->clip.y, 890);
    EXPECT_FLOAT_EQ(item->clip.w, 300);
    EXPECT_FLOAT_EQ(item->clip.h, 150);  // 890..1040: the outer view's bottom edge
    const engine::DrawItem* hit = list.HitTest({360, 1000});
    EXPECT_TRUE(hit && hit->source == &deep);
    hit = list.HitTest({360, 1100});
    EXPECT_TRUE(!hit || hit->source != &deep);
}
