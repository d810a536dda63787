// Every card of both games comes in and goes out the same way: its scale follows the one shared
// curve frame by frame, only its length differs where the card has one of its own. And the points
// a clear floats up wear one style in both games.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "app/GameScenes.h"
#include "board_screens/OverLayer.h"
#include "board_screens/UIManager.h"
#include "board_screens/WinLayer.h"
#include "bricks/GameManager.h"
#include "bricks_screens/OverManager.h"
#include "bricks_screens/PauseManager.h"
#include "bricks_screens/RateManager.h"
#include "core/Palette.h"
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "menus/HomeManager.h"
#include "menus/LeaderManager.h"
#include "menus/ShopManager.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "unit/BoardDriver.h"
#include "unit/TestWorld.h"

namespace {

enum class Screen { Home, Board, Bricks };

// Brings the world to one screen. The tutorial flag is cleared before anything loads. For the
// board the driver does the loading and is dropped at the return, while the world it worked on
// lives on with the caller; the other two screens go through the splash scene and set the mode
// before their own scene is loaded.
void Load(TestWorld& w, Screen screen) {
    w.store.SetInt("run_tutorial", 0);
    if (screen == Screen::Board) {
        BoardDriver driver(w);
        return;
    }
    RegisterGameScenes(*w.engine);
    w.engine->LoadSceneNow(Scenes::SPLASH);
    w.Frames(2);
    VantroGame::VantroExecute::Instance().modeGame = VantroGame::MODE_PLAY::classic;
    w.engine->LoadSceneNow(screen == Screen::Home ? Scenes::HOME : Scenes::CLASSIC);
    w.Frames(2);
}

// One card to test. The opener and the finder are functions rather than pointers because the
// managers they reach belong to a scene that is loaded only when the case runs.
struct CardCase {
    const char* what;
    Screen screen;
    std::function<void()> open;
    std::function<engine::GameObject*()> card;
    double seconds;
};

// Loads `screen`, opens a card and waits for it to show: some come after a moment of their own
// (the result card after the banner). Null when there is no card.
engine::GameObject* OpenedCard(TestWorld& w, Screen screen, const std::function<void()>& open,
                               const std::function<engine::GameObject*()>& find) {
    Load(w, screen);
    open();
    engine::GameObject* card = find();
    // Stops on the first frame the card is active, so callers can count the entrance from there.
    // After 240 frames it gives up and still returns the card, which is why callers also assert
    // that it is active.
    for (int wait = 0; card && !card->ActiveInHierarchy() && wait < 240; ++wait) w.Frames(1);
    return card;
}

}  // namespace

TEST(CardEntrance, EveryCardGrowsInAlongTheSharedCurve) {
    const CardCase cases[] = {
        {"settings", Screen::Home, [] { HomeManager::Instance().ShowPanelInfo(); },
         [] { return HomeManager::Instance().panelInfo; }, HomeManager::PANEL_SECONDS},
        {"shop", Screen::Home, [] { HomeManager::Instance().shop->OpenShop(); },
         [] { return HomeManager::Instance().shop->bg; }, ShopManager::OPEN_SECONDS},
        {"leaderboard", Screen::Home,
         [] { HomeManager::Instance().leaderboard->OpenLeaderBoard(); },
         [] { return HomeManager::Instance().leaderboard->bg; }, LeaderManager::OPEN_SECONDS},
        {"board result card", Screen::Board, [] { UIManager::Instance().ShowGameOver(120, 0, 5); },
         [] { return OverLayer::Instance().objBoard; }, cardmotion::SECONDS},
        {"level-won card", Screen::Board, [] { UIManager::Instance().winLayer->SetActive(true); },
         [] { return WinLayer::Instance().card; }, cardmotion::SECONDS},
        {"bricks pause card", Screen::Bricks, [] { GameManager::Instance().OnPauseClick(); },
         [] { return PauseManager::Instance().card; }, cardmotion::SECONDS},
        {"bricks game-over card", Screen::Bricks,
         [] { GameManager::Instance().ShowEndGame(true, false); },
         [] { return OverManager::Instance().card; }, cardmotion::SECONDS},
        {"bricks rating card", Screen::Bricks, [] { RateManager::Instance().ShowRate(); },
         [] { return RateManager::Instance().card; }, cardmotion::SECONDS},
    };
    for (const CardCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a world of its own, so no card, time scale or game state is left over
        // from the one before.
        TestWorld w;
        engine::GameObject* card = OpenedCard(w, c.screen, c.open, c.card);
        ASSERT_NE(card, nullptr);
        ASSERT_TRUE(card->ActiveInHierarchy());
        EXPECT_FLOAT_EQ(card->LocalScale().x, 0) << "it starts from nothing";
        // Covers the whole curve plus two frames at rest. A card of 0.25 seconds would take 15 + 2
        // = 17 frames.
        const int frames = static_cast<int>(std::ceil(c.seconds * 60)) + 2;
        bool overshot = false;
        for (int k = 1; k <= frames; ++k) {
            w.Frames(1);
            // One frame is a sixtieth of a second, so after k frames the card must stand where the
            // shared curve is at k / 60 seconds.
            const float expected = cardmotion::EnterScale(k / 60.0, c.seconds);
            EXPECT_NEAR(card->LocalScale().x, expected, 1e-3f) << "frame " << k;
            EXPECT_FLOAT_EQ(card->LocalScale().x, card->LocalScale().y) << "frame " << k;
            // Remembers whether any frame went past full size; the small margin keeps rounding
            // around 1 from counting.
            overshot |= card->LocalScale().x > 1.001f;
        }
        EXPECT_FLOAT_EQ(card->LocalScale().x, 1) << "it rests at full size";
        // Cards shorter than 0.15 seconds, nine frames, are excused from showing the overshoot;
        // they must still follow the curve and end at 1.
        EXPECT_TRUE(overshot || c.seconds < 0.15) << "a short punch past full size";
    }
}

// The cards that close while their screen stays leave along the shared curve, are gone at its
// end, and a second press during the exit neither restarts nor doubles it. What the close does
// for the game happens at the press, not at the end of the exit.
TEST(CardEntrance, CardsClosedOnTheirOwnScreenShrinkOutAlongTheSharedCurve) {
    using GAMESTATE = GameManager::GAMESTATE;
    // Like CardCase, with a way to close the card and a check that runs straight after closing,
    // before another frame has passed.
    struct ExitCase {
        const char* what;
        Screen screen;
        std::function<void()> open, close;
        std::function<engine::GameObject*()> card;
        double seconds;
        std::function<void(TestWorld&)> atOnce;  // checked right after the press
    };
    const auto nothing = [](TestWorld&) {};
    const ExitCase cases[] = {
        {"settings", Screen::Home, [] { HomeManager::Instance().ShowPanelInfo(); },
         [] { HomeManager::Instance().ClosePanelInfo(); },
         [] { return HomeManager::Instance().panelInfo; }, HomeManager::PANEL_SECONDS, nothing},
        {"shop", Screen::Home, [] { HomeManager::Instance().shop->OpenShop(); },
         [] { HomeManager::Instance().shop->CloseShop(); },
         [] { return HomeManager::Instance().shop->bg; }, ShopManager::OPEN_SECONDS, nothing},
        {"leaderboard", Screen::Home,
         [] { HomeManager::Instance().leaderboard->OpenLeaderBoard(); },
         [] { HomeManager::Instance().leaderboard->CloseLeaderBoard(); },
         [] { return HomeManager::Instance().leaderboard->bg; }, LeaderManager::OPEN_SECONDS,
         nothing},
        {"bricks pause card, continued", Screen::Bricks,
         [] { GameManager::Instance().OnPauseClick(); },
         [] { PauseManager::Instance().CoutinueClick(); },
         [] { return PauseManager::Instance().card; }, cardmotion::SECONDS,
         [](TestWorld&) {
             EXPECT_EQ(GameManager::Instance().State(), GAMESTATE::PLAYING)
                 << "the game runs at once";
             EXPECT_FALSE(PauseManager::Instance().Shown());
         }},
        {"bricks rating card, closed", Screen::Bricks, [] { RateManager::Instance().ShowRate(); },
         [] { RateManager::Instance().ClosePanel(); }, [] { return RateManager::Instance().card; },
         cardmotion::SECONDS,
         [](TestWorld& w) {
             EXPECT_DOUBLE_EQ(w.engine->Time().TimeScale(), 1) << "time runs at once";
             EXPECT_EQ(GameManager::Instance().State(), GAMESTATE::PLAYING);
         }},
        {"bricks rating card over the pause card", Screen::Bricks,
         [] {
             // Opens the rating card from the pause panel, so closing it has to leave the game
             // paused, unlike the case above, where it was opened during play.
             GameManager::Instance().OnPauseClick();
             PauseManager::Instance().RateClick();
         },
         [] { RateManager::Instance().ClosePanel(); }, [] { return RateManager::Instance().card; },
         cardmotion::SECONDS,
         [](TestWorld&) {
             EXPECT_EQ(GameManager::Instance().State(), GAMESTATE::PAUSED);
         }},
        {"board result card, replayed", Screen::Board,
         [] { UIManager::Instance().ShowGameOver(120, 0, 5); },
         [] { OverLayer::Instance().ReplayClick(); }, [] { return OverLayer::Instance().objBoard; },
         cardmotion::SECONDS,
         [](TestWorld&) {
             EXPECT_TRUE(OverLayer::Instance().gameObject().ActiveInHierarchy())
                 << "the fresh game still waits its half second";
         }},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        engine::GameObject* card = OpenedCard(w, c.screen, c.open, c.card);
        ASSERT_NE(card, nullptr);
        // A full second lets the entrance finish, so the exit starts from full size as LeaveScale
        // expects.
        w.Frames(60);
        ASSERT_TRUE(card->ActiveInHierarchy());
        c.close();
        // Runs before any frame is stepped, so it sees only what the press itself did, not what
        // the end of the exit does.
        c.atOnce(w);
        const int frames = static_cast<int>(std::ceil(c.seconds * 60));
        // Stops one frame short of the full length, because on the last one the card may already
        // be gone and has no scale left to compare.
        for (int k = 1; k < frames; ++k) {
            w.Frames(1);
            EXPECT_NEAR(card->LocalScale().x, cardmotion::LeaveScale(k / 60.0, c.seconds), 1e-3f)
                << "frame " << k;
            // The frames after this second press are still compared with the curve of the first. A
            // restarted exit would fall behind it and a doubled one would run ahead.
            if (k == 2) c.close();  // pressed again while it leaves
        }
        // Together with the loop this comes to one frame past the full length, which leaves room
        // for the card to be switched off.
        w.Frames(2);
        EXPECT_FALSE(card->ActiveInHierarchy()) << "gone once it has shrunk";
    }
}

// Paused again while the pause card shrinks out (Escape, a lost focus): the card comes back and
// stays, instead of the old exit hiding it.
TEST(CardEntrance, APauseCardCalledBackWhileLeavingStays) {
    TestWorld w;
    Load(w, Screen::Bricks);
    GameManager& game = GameManager::Instance();
    game.OnPauseClick();
    w.Frames(30);
    PauseManager::Instance().CoutinueClick();
    // Five frames into the exit the card is called back, before the shrink has ended.
    w.Frames(5);
    game.OnPauseClick();
    engine::GameObject* card = PauseManager::Instance().card;
    // Waits far longer than the exit would have needed, so an old exit that was still pending
    // would have hidden the card by now.
    w.Frames(60);
    EXPECT_TRUE(card->ActiveInHierarchy());
    EXPECT_FLOAT_EQ(card->LocalScale().x, 1);
    EXPECT_TRUE(PauseManager::Instance().Shown());
    EXPECT_EQ(game.State(), GameManager::GAMESTATE::PAUSED);
}

// The points a clear floats up are one style in both games: the same gold, the same dark rim all
// round at the same width for their size, and a shadow.
TEST(NumberStyle, BothGamesFloatTheirPointsInOneGoldWithOneRim) {
    const struct {
        const char* what;
        Screen screen;
        // Fetches the text that draws the points themselves. The rim copies are then found as its
        // siblings, so the text must share a parent with its rim and with nothing else.
        std::function<engine::Text*(TestWorld&)> points;
    } cases[] = {
        {"block puzzle", Screen::Board,
         [](TestWorld&) { return UIManager::Instance().textAddScore; }},
        {"falling bricks", Screen::Bricks,
         [](TestWorld& w) -> engine::Text* {
             // Raises the event directly, so the label appears without any row having to be filled
             // and cleared.
             GameManager::Instance().events.onLinePoints(1, 10);
             w.Frames(1);
             engine::GameObject* o = w.engine->Find("LinePointsText");
             return o ? o->GetComponent<engine::Text>() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        Load(w, c.screen);
        engine::Text* face = c.points(w);
        ASSERT_NE(face, nullptr);
        // Both sides are compared at alpha 1, so a label caught while fading still matches on
        // colour.
        EXPECT_EQ(face->color.WithAlpha(1), Palette::POINTS_GOLD.WithAlpha(1));
        ASSERT_TRUE(face->shadow.has_value());
        EXPECT_GT(face->shadow->a, 0);
        int rims = 0;
        // Siblings are visited in order, and the count is checked on reaching the face: four rims
        // must come before it, or the rim would be drawn over the digits.
        for (engine::GameObject* o : face->gameObject().Parent()->Children()) {
            if (o == &face->gameObject()) {
                EXPECT_EQ(rims, 4) << "the rim draws first, all round";
                continue;
            }
            auto* rim = o->GetComponent<engine::Text>();
            // Any sibling that is not a text fails here, so the holder may contain only the face
            // and its rim.
            ASSERT_NE(rim, nullptr);
            ++rims;
            EXPECT_EQ(rim->text, face->text);
            EXPECT_EQ(rim->color.WithAlpha(1), Palette::RIM.WithAlpha(1));
            const engine::Vec3 at = o->LocalPosition();
            // The distance from the holder's origin is divided by the font size, which lets both
            // games share one ratio at different sizes. An offset of (3, 4) at size 50 gives 5 /
            // 50 = 0.1.
            EXPECT_NEAR(std::hypot(at.x, at.y) / face->fontSize, Palette::POINTS_RIM, 1e-4f);
        }
        // The count is checked again after the loop, to catch a rim that comes after the face or a
        // face that was not among the children.
        EXPECT_EQ(rims, 4);
    }
}
