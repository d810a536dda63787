// Every card of both games comes in the same way: its scale follows the one shared curve frame by
// frame, only its length differs where the card has one of its own.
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
#include "core/SceneNames.h"
#include "core/VantroExecute.h"
#include "menus/HomeManager.h"
#include "menus/LeaderManager.h"
#include "menus/ShopManager.h"
#include "platform/render/CardMotion.h"
#include "unit/BoardDriver.h"
#include "unit/TestWorld.h"

namespace {

enum class Screen { Home, Board, Bricks };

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

struct CardCase {
    const char* what;
    Screen screen;
    std::function<void()> open;
    std::function<engine::GameObject*()> card;
    double seconds;
};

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
        TestWorld w;
        Load(w, c.screen);
        c.open();
        engine::GameObject* card = c.card();
        ASSERT_NE(card, nullptr);
        // Some cards come after a moment of their own (the result card after the banner).
        for (int wait = 0; !card->ActiveInHierarchy() && wait < 240; ++wait) w.Frames(1);
        ASSERT_TRUE(card->ActiveInHierarchy());
        EXPECT_FLOAT_EQ(card->LocalScale().x, 0) << "it starts from nothing";
        const int frames = static_cast<int>(std::ceil(c.seconds * 60)) + 2;
        bool overshot = false;
        for (int k = 1; k <= frames; ++k) {
            w.Frames(1);
            const float expected = cardmotion::EnterScale(k / 60.0, c.seconds);
            EXPECT_NEAR(card->LocalScale().x, expected, 1e-3f) << "frame " << k;
            EXPECT_FLOAT_EQ(card->LocalScale().x, card->LocalScale().y) << "frame " << k;
            overshot |= card->LocalScale().x > 1.001f;
        }
        EXPECT_FLOAT_EQ(card->LocalScale().x, 1) << "it rests at full size";
        EXPECT_TRUE(overshot || c.seconds < 0.15) << "a short punch past full size";
    }
}

// The cards that close by themselves leave along the shared curve too, and are gone at its end.
TEST(CardEntrance, MenuCardsShrinkOutAlongTheSharedCurve) {
    struct ExitCase {
        const char* what;
        std::function<void()> open, close;
        std::function<engine::GameObject*()> card;
        double seconds;
    };
    const ExitCase cases[] = {
        {"settings", [] { HomeManager::Instance().ShowPanelInfo(); },
         [] { HomeManager::Instance().ClosePanelInfo(); },
         [] { return HomeManager::Instance().panelInfo; }, HomeManager::PANEL_SECONDS},
        {"shop", [] { HomeManager::Instance().shop->OpenShop(); },
         [] { HomeManager::Instance().shop->CloseShop(); },
         [] { return HomeManager::Instance().shop->bg; }, ShopManager::OPEN_SECONDS},
        {"leaderboard", [] { HomeManager::Instance().leaderboard->OpenLeaderBoard(); },
         [] { HomeManager::Instance().leaderboard->CloseLeaderBoard(); },
         [] { return HomeManager::Instance().leaderboard->bg; }, LeaderManager::OPEN_SECONDS},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        TestWorld w;
        Load(w, Screen::Home);
        c.open();
        w.Frames(60);
        engine::GameObject* card = c.card();
        ASSERT_NE(card, nullptr);
        c.close();
        const int frames = static_cast<int>(std::ceil(c.seconds * 60));
        for (int k = 1; k < frames; ++k) {
            w.Frames(1);
            EXPECT_NEAR(card->LocalScale().x, cardmotion::LeaveScale(k / 60.0, c.seconds), 1e-3f)
                << "frame " << k;
        }
        w.Frames(2);
        EXPECT_FALSE(card->ActiveInHierarchy()) << "gone once it has shrunk";
    }
}
