/*
 * Drives the falling-brick screen in a test world without a renderer: pad and key events go in,
 * frames are stepped, and the results are read from the managers and from named scene objects. The
 * fixture loads the splash scene, picks the classic mode and loads the classic scene before each
 * test body runs. Panels act on a call or a press, but their cards move over the following frames,
 * so checks on visibility wait a number of frames first. One plain test of number formatting needs
 * none of this.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "app/Composition.h"
#include "bricks/Brick.h"
#include "bricks/GameManager.h"
#include "bricks_screens/ClassicScene.h"
#include "bricks_screens/PauseManager.h"
#include "bricks_screens/RateManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "platform/render/Renderable.h"
#include "unit/TestWorld.h"

using GAMESTATE = GameManager::GAMESTATE;
using engine::PadButton;

namespace {
// The whole falling-brick screen, driven by keys and pad without a renderer.
class ClassicScreen : public ::testing::Test {
protected:
    // The splash scene is loaded and given two frames first, and the mode is set before the
    // classic scene is built. Home is registered with an empty builder, so the name resolves
    // without bringing in the real menu.
    ClassicScreen() {
        w.engine->RegisterScene(Scenes::SPLASH, BuildSplashScene);
        w.engine->RegisterScene(Scenes::HOME, [](engine::Engine&) {});
        w.engine->RegisterScene(Scenes::CLASSIC, BuildClassicScene);
        w.engine->LoadSceneNow(Scenes::SPLASH);
        w.Frames(2);
        VantroGame::VantroExecute::Instance().modeGame = VantroGame::MODE_PLAY::classic;
        w.engine->LoadSceneNow(Scenes::CLASSIC);
        w.Frames(2);
    }
    // Press and release are queued in separate frames, so each call is one complete press and
    // takes two frames.
    void Pad(PadButton b) {
        w.engine->GetInput().QueuePad(b, true);
        w.Frames(1);
        w.engine->GetInput().QueuePad(b, false);
        w.Frames(1);
    }
    // False both when no object has the name and when the object or one of its parents is switched
    // off, so a false result alone does not prove that the object exists.
    bool Shown(const char* name) {
        engine::GameObject* o = w.engine->Find(name);
        return o && o->ActiveInHierarchy();
    }
    GameManager& Game() { return GameManager::Instance(); }
    TestWorld w;
};
}  // namespace

TEST(FormatNumber, ThousandsSeparatorsWithoutDecimals) {
    // 999 and 1000 lie on either side of the first separator. INT_MIN has no positive counterpart
    // in int, so a formatter that simply negated the value would overflow on it.
    const std::pair<int, const char*> rows[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
                                                {1234567, "1,234,567"}, {-1234, "-1,234"},
                                                {INT_MIN, "-2,147,483,648"}, {INT_MAX, "2,147,483,647"}};
    for (auto [value, text] : rows) EXPECT_EQ(FormatNumber(value), text);
}

TEST_F(ClassicScreen, ThePadWorksOnlyTheTopPanelAndItsHighlightedButton) {
    Pad(PadButton::Start);
    EXPECT_EQ(Game().State(), GAMESTATE::PAUSED);
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_FALSE(Shown("PauseFocus")) << "no highlight before the pad moves";
    // The first press only reveals the highlight, so it takes four presses to reach the fourth
    // button.
    Pad(PadButton::Down);  // shows the highlight on Continue
    Pad(PadButton::Down);  // New game
    Pad(PadButton::Down);  // home
    Pad(PadButton::Down);  // the rating panel's button
    EXPECT_TRUE(Shown("PauseFocus"));
    Pad(PadButton::A);
    EXPECT_TRUE(Shown("RatePanel"));
    EXPECT_DOUBLE_EQ(w.engine->Time().TimeScale(), 0) << "time stands still under the rating panel";
    Pad(PadButton::Start);
    EXPECT_TRUE(Shown("RatePanel")) << "the pause panel beneath does not hear the pad";
    EXPECT_TRUE(Shown("PausePanel"));
    w.engine->GetInput().QueueKey(engine::Key::Enter, true);  // the first star
    w.Frames(1);
    // The stars field counts from 0, so choosing the first star gives 0.
    EXPECT_EQ(RateManager::Instance().stars, 0);
    EXPECT_TRUE(RateManager::Instance().btnSend->interactable);
    RateManager::Instance().ClosePanel();
    w.Frames(1);
    // Closing the rating panel sets time running again although the game is still paused: the
    // pause is held by the game state, not by the time scale.
    EXPECT_DOUBLE_EQ(w.engine->Time().TimeScale(), 1);
    EXPECT_EQ(Game().State(), GAMESTATE::PAUSED) << "back to the pause panel";
    w.Frames(20);  // once the rating card has shrunk out, the pause card is back
    Pad(PadButton::Start);
    EXPECT_EQ(Game().State(), GAMESTATE::PLAYING);
    w.Frames(20);  // its card shrinks out
    EXPECT_FALSE(Shown("PausePanel"));
}

TEST_F(ClassicScreen, StarsLightUpToTheChosenOneAndSendStaysOffUntilThen) {
    RateManager& rate = RateManager::Instance();
    rate.ShowRate();
    w.Frames(1);
    EXPECT_FALSE(rate.btnSend->interactable);
    rate.setStars(3);
    // The lower choice comes second, so the stars lit by the first call have to go out again.
    rate.setStars(1);
    for (int i = 0; i < 5; ++i) {
        // Object names count from 1 and star indices from 0: with index 1 chosen, StarButton1 and
        // StarButton2 are lit and the other three are empty.
        auto* star = w.engine->Find("StarButton" + std::to_string(i + 1))->GetComponent<engine::Sprite>();
        EXPECT_EQ(star->spriteName, i <= 1 ? "star" : "star_empty") << i;
    }
    rate.SendRate();
    EXPECT_TRUE(w.desktop.OpenedUrls().empty()) << "two stars only close the panel";
    EXPECT_EQ(Game().State(), GAMESTATE::PLAYING);
    rate.ShowRate();
    // Index 4 is the fifth star. After the two-star rating opened nothing, this one must open
    // exactly one address.
    rate.setStars(4);
    rate.SendRate();
    ASSERT_EQ(w.desktop.OpenedUrls().size(), 1u);
    EXPECT_EQ(w.desktop.OpenedUrls()[0], "market://details?id=com.grainfit.blockpuzzle");
}

TEST_F(ClassicScreen, PartsAboveTheVisibleTopAreHiddenNotDrawnOverTheLabels) {
    Brick& b = *Game().currentBrick;
    b.brickPos = {5, 19};
    b.UpdateBrickPos();
    // The part offset is added to the brick's row 19: offset 0 is still visible, while offset 1
    // gives row 20 and is hidden. The expectation is worked out per part, so it holds for
    // whichever shape is falling.
    for (const BrickPart& p : b.parts) EXPECT_EQ(p.object->ActiveSelf(), b.brickPos.y + p.pos.y < 20);
}

TEST_F(ClassicScreen, TheScreenAndAnotherListenerBothHearTheGameEnd) {
    // Declared before the connection, so it is destroyed after it and the listener's captured
    // reference stays valid as long as the connection exists.
    std::vector<std::pair<int, int>> heard;
    engine::Connection mine = Game().events.onGameOver.Connect(
        [&heard](int score, int best) { heard.emplace_back(score, best); });
    Game().AddScoreClassic(7);
    Game().ShowEndGame(true, false);
    w.Frames(2);
    // Exactly one entry: ending the game must reach this listener once, not once per frame.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, Game().totalScore);
    EXPECT_TRUE(Shown("GameOverPanel")) << "the screen's own listener is still connected";
}

TEST_F(ClassicScreen, AnEndedGameStaysEndedWhateverPanelOpensOrClosesOverIt) {
    const struct {
        const char* what;
        void (*act)(GameManager&);
    } rows[] = {
        {"the pause button, then continue",
         [](GameManager& g) {
             g.OnPauseClick();
             PauseManager::Instance().CoutinueClick();
         }},
        {"the rating panel opened and closed",
         [](GameManager&) {
             RateManager::Instance().ShowRate();
             RateManager::Instance().ClosePanel();
         }},
        {"resumed directly", [](GameManager& g) { g.Resume(); }},
    };
    // The game is ended once and all rows then act on that same ended game, one after another, so
    // each row also starts from whatever the row before it left behind.
    Game().ShowEndGame(true, false);
    w.Frames(1);
    for (const auto& row : rows) {
        row.act(Game());
        w.Frames(1);
        EXPECT_EQ(Game().State(), GAMESTATE::ENDGAME) << row.what;
    }
}

// Whatever card the rating panel opens over is hidden while it shows (it would show round the
// panel's edges) and comes back when it closes; the panel carries its caption.
TEST_F(ClassicScreen, TheRatingPanelHidesTheCardUnderItUntilItCloses) {
    const struct {
        const char* what;
        void (*open)(GameManager&);
        const char* under;
    } rows[] = {
        {"over the pause panel", [](GameManager& g) { g.OnPauseClick(); }, "PauseCard"},
        {"over the game-over panel", [](GameManager& g) { g.ShowEndGame(true, false); },
         "GameOverCard"},
    };
    // Both rows run in one world: the second ends the game while it is still paused from the
    // first.
    for (const auto& r : rows) {
        r.open(Game());
        w.Frames(30);
        // The card must be showing beforehand, otherwise the check below that it is hidden would
        // pass for a card that had not opened at all.
        ASSERT_TRUE(Shown(r.under)) << r.what;
        RateManager::Instance().ShowRate();
        w.Frames(2);
        EXPECT_TRUE(Shown("RatePanel")) << r.what;
        EXPECT_FALSE(Shown(r.under)) << r.what;
        const auto* caption = w.engine->Find("RateCaption")->GetComponent<engine::Text>();
        EXPECT_FALSE(caption->text.empty()) << r.what;
        RateManager::Instance().ClosePanel();
        w.Frames(2);
        // Two frames after the close the rating card is still shrinking, so the card beneath must
        // wait; it returns only within the next twenty frames.
        EXPECT_FALSE(Shown(r.under)) << r.what << ": not round the shrinking card";
        w.Frames(20);
        EXPECT_TRUE(Shown(r.under)) << r.what << ": back once the panel has closed";
    }
}

// The points of a clear rise from the rows that were cleared, in the well's middle column, in the
// puzzle's gold, and even from the top row they stay inside the well for their whole rise.
TEST_F(ClassicScreen, ClearPointsRiseFromTheirRowsAndStayInsideTheWell) {
    constexpr float CELL = Brick::BRICK_SIZE;
    const struct {
        const char* what;
        std::vector<int> rows;
        int brickX;  // where the locking brick lies, away from the rows
    } cases[] = {
        {"the top row", {19}, 1},
        {"two rows in the middle", {8, 9}, 4},
        {"the bottom row", {0}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const int row : c.rows) {
            // Each row to be cleared is filled by a separate resting brick, built by hand with one
            // part per column. Its corner is updated only after the parts are in.
            auto& o = w.engine->CreateObject("Still", Game().brickRegion);
            Brick& b = o.AddComponent<Brick>();
            b.brickType = 2;
            b.movable = false;
            b.well = &Game();
            for (int x = 0; x < BrickRules::NUM_COL; ++x)
                b.parts.push_back({{x, row}, &Game().MakePart(o, 2, false), nullptr});
            b.UpdateCorner();
            auto& list = Game().bricks;
            // Inserts just before the last entry while a brick is falling, so that the falling
            // brick stays last in the list; with none falling it goes to the end.
            list.insert(list.end() - (Game().currentBrick ? 1 : 0), &b);
        }
        // Replaces whatever brick is falling with one placed around row 14, clear of the rows
        // under test, and stops it there. OnBrickStopped then finds the rows that are already
        // full.
        if (Game().currentBrick) Game().RemoveBrick(*Game().currentBrick);
        Game().SpawnABrick(3, true);
        Game().currentBrick->brickPos = {c.brickX, 14};
        Game().currentBrick->UpdateBrickPos();
        Game().currentBrick->movable = false;
        Game().OnBrickStopped();

        // The points ride with their rim in one holder, which is what rises.
        engine::GameObject* label = nullptr;
        // The label does not have to exist straight after the stop, so it is looked for frame by
        // frame, for at most 120 frames.
        for (int frame = 0; frame < 120 && !label; ++frame) {
            w.Frames(1);
            label = w.engine->Find("LinePointsTextOutline");
        }
        ASSERT_NE(label, nullptr);
        engine::GameObject* face = w.engine->Find("LinePointsText");
        ASSERT_NE(face, nullptr);
        const auto* text = face->GetComponent<engine::Text>();
        EXPECT_LT(text->color.b, 0.7f) << "gold, not white";
        // The middle of the cleared rows, with row r centred at r * CELL: rows 8 and 9 give 8.5
        // cells.
        const float rowY = CELL * static_cast<float>(c.rows.front() + c.rows.back()) / 2;
        const float startY = label->LocalPosition().y;
        EXPECT_LE(startY, rowY + CELL / 2);
        // From the top row the label may start up to four cells lower, because it needs room to
        // rise inside the well; elsewhere half a cell is the limit.
        EXPECT_GE(startY, rowY - (c.rows.front() == 19 ? 4 : 0.5f) * CELL) << "near its row";
        EXPECT_NEAR(label->LocalPosition().x, CELL * (BrickRules::NUM_COL - 1) / 2, 1);
        // The label is destroyed when its rise ends, so the loop keeps the id and resolves it each
        // frame instead of holding on to the pointer.
        const engine::ObjectId id = label->Id();
        for (int frame = 0; frame < 90; ++frame) {
            engine::GameObject* o = w.engine->Resolve(id);
            if (!o) break;
            const float half = text->box.y / 2 * o->LocalScale().y;
            // Rows are centred on multiples of CELL, so the well's upper edge is half a cell above
            // the centre of the top visible row, and its lower edge is at -CELL / 2.
            EXPECT_LE(o->LocalPosition().y + half, CELL * (BrickRules::VISIBLE_ROWS - 0.5f))
                << "frame " << frame;
            EXPECT_GE(o->LocalPosition().y - half, -CELL / 2) << "frame " << frame;
            w.Frames(1);
        }
        EXPECT_EQ(w.engine->Resolve(id), nullptr) << "gone once it has risen";
        w.Frames(30);
    }
}
