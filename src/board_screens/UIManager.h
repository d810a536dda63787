// The heads-up display of the board screen: score, best score, diamonds, the price of a queue
// change, the floating score of a clear, the welcome panel and the hand-over to the end panels.
#pragma once

#include <string>
#include <vector>

#include "core/VantroSingleton.h"

namespace engine {
class Text;
class GameObject;
}  // namespace engine

class ButtonChange;

class UIManager : public VantroGame::VantroSingleton<UIManager> {
public:
    engine::GameObject* welcome = nullptr;
    engine::GameObject* gameOver = nullptr;
    engine::GameObject* winLayer = nullptr;
    engine::GameObject* topPanel = nullptr;
    engine::GameObject* changeButton = nullptr;
    engine::GameObject* panelBlocks = nullptr;
    engine::Text* textDiamondChange = nullptr;
    engine::Text* txtHelpChange = nullptr;
    engine::Text* textAddScore = nullptr;
    engine::Text* textScore = nullptr;
    engine::Text* textBestScore = nullptr;
    engine::Text* textDiamond = nullptr;
    engine::Text* textLevel = nullptr;
    engine::Text* txtContinue = nullptr;
    engine::Text* txtNewGame = nullptr;
    std::vector<engine::GameObject*> objNotLevel;
    ButtonChange* buttonChange = nullptr;

    void SetScore(int score);
    void SetBestScore(int score);
    void ShowAddScore(const std::string& text);
    void SetUpdateDiamond();
    void SetDiamondChange(int price);
    void DisplayWelcome(bool show);
    void DisableTopPanel(bool hide);
    void DisplayWin(int coin);
    void ShowGameOver(int score, int best, int coin);
    void DisplayGameOver(bool show);
    void ProcessChangeBlock();

    void OnContinueWelcomeButton();
    void OnNewWelComeButton();
    void OnButtonChangeBlock();
    void OnHomeButton();
    void OnRateButton();
    void OnShopButton();

protected:
    void Start() override;

private:
    engine::Routine FadeInText();
    engine::Routine FadeOutText();
    static void Click();
};

// The change button's hint and touch picture; hidden at start and after every change.
class ButtonChange : public engine::Component {
public:
    engine::GameObject* hintText = nullptr;
    engine::GameObject* touchImage = nullptr;
    void DisableText();

protected:
    void Start() override { DisableText(); }
};
