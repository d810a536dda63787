// How the board's big moments read, frame by frame: the floating score and the banner stay whole
// on screen wherever the clear is, the banner holds and grows with the clear, big clears pulse the
// board, and the best score never shows more than the counting score.
#include <gtest/gtest.h>

#include <string>

#include "board/ClearMotion.h"
#include "board_screens/BoardEffects.h"
#include "board_screens/UIManager.h"
#include "platform/render/RenderList.h"
#include "platform/render/Renderable.h"
#include "unit/BoardDriver.h"

using BoardRules::Board;
using engine::GameObject;

namespace {
constexpr float SCREEN_W = 720, SCREEN_H = 1280;
// The factor 100 turns world units into screen pixels, as it does for the ribbon's width further
// down.
constexpr float MARGIN_PX = BoardEffects::SCREEN_MARGIN * 100;

// A board whose only full lines, once the single block goes to [px, py], are the listed rows and
// columns; every other row and column keeps one hole away from them.
struct Clearing {
    const char* what;
    std::vector<int> rows, cols;
    int px, py;
};

// Only [px, py] is opened, so a listed line that does not pass through it is full from the start.
// With rows and columns 2, 4 and 6 and the block at [4, 4], the drop fills the last gap of row 4
// and column 4, and the case counts all six lines.
Board BoardFor(const Clearing& c) {
    Board b = BoardRules::EmptyBoard();
    for (int y : c.rows)
        for (int x = 0; x < 9; ++x) b[x][y] = 0;
    for (int x : c.cols)
        for (int y = 0; y < 9; ++y) b[x][y] = 0;
    b[c.px][c.py] = -1;
    return b;
}

// Goes from local to world to screen, so scale and movement during an animation are part of the
// result. An object without a Renderable is measured with an empty rectangle.
engine::Rect ScreenRectOf(const engine::Engine& e, const GameObject& o) {
    const auto* r = o.GetComponent<engine::Renderable>();
    const engine::Affine m = engine::RenderList::WorldToScreen(e.GetCamera()) * o.LocalToWorld();
    return engine::RenderList::ScreenRect(m, r ? r->LocalRect() : engine::Rect{});
}

// Where it breaks the margin, or empty.
std::string OutsideMargin(const engine::Rect& r) {
    const float slack = 0.5f;  // rounding of the projection
    std::string out;
    if (r.x < MARGIN_PX - slack) out += " left " + std::to_string(r.x);
    if (r.y < MARGIN_PX - slack) out += " top " + std::to_string(r.y);
    if (r.x + r.w > SCREEN_W - MARGIN_PX + slack) out += " right " + std::to_string(r.x + r.w);
    if (r.y + r.h > SCREEN_H - MARGIN_PX + slack) out += " bottom " + std::to_string(r.y + r.h);
    return out;
}

// Treats an object hidden by itself or by a parent like one that does not exist, so callers need a
// single null check.
const GameObject* Shown(const engine::Engine& e, const char* name) {
    const GameObject* o = e.Find(name);
    return o && o->ActiveInHierarchy() ? o : nullptr;
}

// Keeps only the digits, so separators do not matter: "1,234" reads as 1234, and a text without
// digits gives -1. The label has to exist and carry a Text, because neither lookup is checked, and
// std::stoi throws if the number does not fit an int.
int Number(const engine::Engine& e, const char* label) {
    const std::string& t = e.Find(label)->GetComponent<engine::Text>()->text;
    std::string digits;
    for (char c : t)
        if (c >= '0' && c <= '9') digits += c;
    return digits.empty() ? -1 : std::stoi(digits);
}
}  // namespace

TEST(BoardMoments, TheFloatingScoreAndTheBannerStayWholeOnScreenWhereverTheClearIs) {
    const Clearing cases[] = {
        {"the last column", {}, {8}, 8, 4},
        {"the first column", {}, {0}, 0, 4},
        {"the top row", {8}, {}, 4, 8},
        {"the bottom row", {0}, {}, 4, 0},
        {"the last column and the top row", {8}, {8}, 8, 8},
        {"the first column and the bottom row", {0}, {0}, 0, 0},
        {"three rows and three columns", {0, 1, 2}, {6, 7, 8}, 8, 0},
    };
    for (const Clearing& c : cases) {
        TestWorld w;
        BoardDriver d(w, 3);
        d.Setup(BoardFor(c), {0, -1, -1});
        d.Drop(0, c.px, c.py, 0);
        int seen = 0;
        for (int frame = 0; frame < 70; ++frame) {
            // One frame at a time, because an object may leave the margin halfway through its rise
            // and be back inside at the end.
            d.Frames(1);
            for (const char* name : {"AddScoreText", "ClearBannerRibbon", "ClearBannerText"}) {
                const GameObject* o = Shown(*w.engine, name);
                if (!o) continue;
                ++seen;
                const std::string out = OutsideMargin(ScreenRectOf(*w.engine, *o));
                EXPECT_EQ(out, "") << c.what << ": " << name << " at frame " << frame;
            }
        }
        // Without this count the test would pass if nothing was ever shown. It counts sightings,
        // up to three a frame, not frames.
        EXPECT_GT(seen, 30) << c.what << ": the floating score was looked at through its rise";
    }
}

TEST(BoardMoments, TheBannerHoldsItsWordAndGrowsWithTheClear) {
    // Ordered from the smallest clear to the largest, because each case is compared with the width
    // of the one before it.
    const Clearing cases[] = {
        {"two lines", {4}, {4}, 4, 4},
        {"four lines", {3, 4}, {3, 4}, 4, 4},
        {"six lines", {2, 4, 6}, {2, 4, 6}, 4, 4},
    };
    float lastWidth = 0;
    for (const Clearing& c : cases) {
        TestWorld w;
        BoardDriver d(w, 3);
        d.Setup(BoardFor(c), {0, -1, -1});
        d.Drop(0, c.px, c.py, 0);
        // The -1 in lastShown and firstScale means not seen yet, so a banner that never appears
        // fails the checks on its time on screen.
        int fullFrames = 0, lastShown = -1;
        float widest = 0, firstScale = -1;
        for (int frame = 1; frame <= 70; ++frame) {
            d.Frames(1);
            const GameObject* ribbon = Shown(*w.engine, "ClearBannerRibbon");
            if (!ribbon) continue;
            lastShown = frame;
            const float scale = w.engine->Find("ClearBanner")->LocalScale().x;
            if (firstScale < 0) firstScale = scale;
            const auto* sprite = ribbon->GetComponent<engine::Sprite>();
            if (sprite->color.a >= 0.99f) ++fullFrames;
            widest = std::max(widest, ScreenRectOf(*w.engine, *ribbon).w);
        }
        // Between 0.8 and 1 s on screen, most of it fully there.
        EXPECT_GE(lastShown, 48) << c.what;
        EXPECT_LE(lastShown, 60) << c.what;
        EXPECT_GE(fullFrames, 34) << c.what << ": held long enough to read";
        // The widest pixel width divided by the ribbon's unscaled pixel width gives the largest
        // scale reached. If that were 1.2, the first scale seen would have to be below 0.96.
        EXPECT_LT(firstScale, widest / (BoardEffects::BannerRibbonSize().x * 100) * 0.8f)
            << c.what << ": it punches in from smaller";
        EXPECT_GT(widest, lastWidth) << c.what << ": a bigger clear has a bigger banner";
        lastWidth = widest;
        // Seventy frames are enough for the whole effect, so nothing may still be running.
        EXPECT_FALSE(w.engine->FindObjectOfType<BoardEffects>()->Busy()) << c.what;
    }
}

TEST(BoardMoments, ClearsOfThreeLinesOrMorePulseAroundTheBoardAndLeaveItAsItWas) {
    struct Case {
        Clearing clear;
        bool pulses;
    };
    // Three lines is the threshold, so the cases stand on both sides of it: one and two lines stay
    // calm, three and four pulse. In the second case row 4 and column 1 cross in a square that is
    // not full, which keeps the count at two.
    const Case cases[] = {
        {{"one row", {4}, {}, 4, 4}, false},
        {{"a row and a column", {4}, {1}, 1, 4}, false},
        {{"a row, a column and their square", {1}, {1}, 1, 1}, true},
        {{"two rows and two columns", {3, 4}, {3, 4}, 4, 4}, true},
    };
    for (const Case& c : cases) {
        TestWorld w;
        BoardDriver d(w, 3);
        Board b = BoardFor(c.clear);
        // Both pulsing cases reach this test, but only the one with a single row needs its square
        // filled. The cell [1][1] stays open for the block, which then completes the row, the
        // column and the square together.
        if (c.pulses && c.clear.rows.size() == 1)  // the square of [1, 1]
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 3; ++y)
                    if (x != 1 || y != 1) b[x][y] = 0;
        d.Setup(b, {0, -1, -1});
        const GameObject* panel = w.engine->Find("BoardPanel");
        ASSERT_NE(panel, nullptr);
        // Measured before the drop, so it is the resting board that each pulse is compared with.
        const engine::Rect board = ScreenRectOf(*w.engine, *panel);
        d.Drop(0, c.clear.px, c.clear.py, 0);
        float brightest = 0;
        int framesLit = 0;
        for (int frame = 0; frame < 40; ++frame) {
            d.Frames(1);
            int lit = 0;
            for (const GameObject* o : w.engine->ActiveHierarchy()) {
                if (o->Name() != "BoardPulse") continue;
                const float a = o->GetComponent<engine::Sprite>()->color.a;
                brightest = std::max(brightest, a);
                lit += a > 0.05f;
                // All round the board, never over its cells, never off the screen.
                const engine::Rect r = ScreenRectOf(*w.engine, *o);
                // A side of the pulse passes if it lies beyond one edge of the board, with up to
                // 40 pixels of overlap allowed.
                const bool outside = r.x + r.w <= board.x + 40 || r.x >= board.x + board.w - 40 ||
                                     r.y + r.h <= board.y + 40 || r.y >= board.y + board.h - 40;
                EXPECT_TRUE(outside) << c.clear.what << " frame " << frame;
                EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= SCREEN_W && r.y + r.h <= SCREEN_H)
                    << c.clear.what << " frame " << frame;
            }
            // The four sides have to cross the 0.05 threshold in the same frame; one side lit
            // alone fails.
            EXPECT_TRUE(lit == 0 || lit == 4) << c.clear.what << ": all four sides at once";
            framesLit += lit > 0;
            EXPECT_FLOAT_EQ(panel->LocalScale().x, 1)
                << c.clear.what << ": the board itself stays put";
        }
        // An equality, so it works both ways: big clears must pass half opacity and small ones
        // must never do so.
        EXPECT_EQ(brightest > 0.5f, c.pulses) << c.clear.what << ": brightest " << brightest;
        // Twelve frames are 0.2 s. For small clears the bound is 0 and always holds, so the
        // brightness check above carries those cases.
        EXPECT_GE(framesLit, c.pulses ? 12 : 0) << c.clear.what << ": long enough to be felt";
        for (const GameObject* o : w.engine->ActiveHierarchy())
            EXPECT_NE(o->Name(), "BoardPulse") << c.clear.what << ": gone once it has run";
    }
}

TEST(BoardMoments, TheBestScoreNeverShowsMoreThanTheCountingScore) {
    struct Case {
        const char* what;
        int storedBest;
        bool beaten;
    };
    // The drop scores 10 for the block and 10 for the row: from 100 the score passes a best of 105,
    // not one of 500.
    const Case cases[] = {{"a best the clear beats", 105, true},
                          {"a best out of reach", 500, false}};
    for (const Case& c : cases) {
        TestWorld w;
        // Both values go into the store before the driver is built, so they are in place when the
        // game starts and when ContinueGame restores the score.
        w.store.SetInt("bestscoregrainfit", c.storedBest);
        w.store.SetInt("currentScoregrainfit", 100);
        BoardDriver d(w, 3);
        d.Game().ContinueGame();
        // Gives the labels time to settle, so the counting seen later comes from the drop alone.
        d.Frames(30);
        ASSERT_EQ(Number(*w.engine, "ScoreLabel"), 100) << c.what;
        ASSERT_EQ(Number(*w.engine, "BestScoreLabel"), c.storedBest) << c.what;
        const Clearing row{"", {4}, {}, 4, 4};
        d.Setup(BoardFor(row), {0, -1, -1});
        d.Drop(0, 4, 4, 0);
        const int score = 100 + 10 + 10;
        bool badgeEarly = false, climbed = false;
        for (int frame = 0; frame < 40; ++frame) {
            d.Frames(1);
            const int shown = Number(*w.engine, "ScoreLabel"),
                      best = Number(*w.engine, "BestScoreLabel");
            if (c.beaten) {
                // The best label may rest at the old best while the score counts up to it, and
                // then may not run ahead. With a stored best of 105, a score showing 103 allows
                // 105 and a score showing 112 allows 112.
                EXPECT_LE(best, std::max(shown, c.storedBest)) << c.what << " at frame " << frame;
                // Needs at least one frame strictly between 105 and 120, so a label that jumps
                // straight to the new best fails.
                climbed |= best > c.storedBest && best < score;
                // Only remembered here and checked after the loop, so a badge that comes too soon
                // is reported once and not for each frame.
                badgeEarly |= Shown(*w.engine, "NewBestBadge") && shown <= c.storedBest;
            } else {
                EXPECT_EQ(best, c.storedBest) << c.what << " at frame " << frame;
            }
        }
        EXPECT_EQ(d.Game().Score(), score) << c.what;
        EXPECT_EQ(Number(*w.engine, "ScoreLabel"), score) << c.what;
        EXPECT_EQ(Number(*w.engine, "BestScoreLabel"), c.beaten ? score : c.storedBest) << c.what;
        EXPECT_FALSE(badgeEarly) << c.what
                                 << ": \"New best!\" waits for the score to pass the old best";
        EXPECT_EQ(climbed, c.beaten) << c.what << ": the best climbs with the score";
    }
}
