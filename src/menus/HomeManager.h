// The home screen's controller: the diamond count, the sound and music switches, the mode buttons
// that start each way of play, the store links, exit, the high-score button and the side panels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ModePlay.h"
#include "core/StateSource.h"
#include "core/VantroSingleton.h"

namespace engine {
class Button;
class GameObject;
class Text;
}  // namespace engine

class LeaderManager;
class MenuKeys;
class PanelInfo;
class ShopManager;

class HomeManager : public VantroGame::VantroSingleton<HomeManager>, public StateSource {
  public:
    static constexpr double PANEL_SECONDS = 0.5;  // the settings panel grows in and shrinks out
    engine::GameObject* s_music_on = nullptr;
    engine::GameObject* s_music_off = nullptr;
    engine::GameObject* s_sound_on = nullptr;
    engine::GameObject* s_sound_off = nullptr;
    engine::Button* ButtonSound = nullptr;
    engine::Button* ButtonMusic = nullptr;
    engine::Text* txtDiamond = nullptr;
    engine::GameObject* panelInfo = nullptr;  // the settings panel; its parent holds the dimmer
    engine::Text* txtLevelNumber = nullptr;  // the level the level button plays
    PanelInfo* settings = nullptr;
    ShopManager* shop = nullptr;
    LeaderManager* leaderboard = nullptr;
    std::vector<engine::Button*> homeButtons;  // in reading order, for the keyboard

    void GrainfitClick();
    void ClassicOrHardClick();
    void LevelClick();
    void onRateClick();
    void onMoreClick();
    void onExitClick();
    void onSoundClick();
    void onMusicClick();
    void HighscoreClick();
    void ShowPanelInfo();
    void ClosePanelInfo();
    // Shows the stored diamond count, counting to it.
    void ShowDiamonds();
    // Escape: closes the topmost panel, else asks before quitting.
    void Back();
    // The buttons the keyboard may reach now: those of the topmost open panel, else the home
    // screen's.
    std::vector<engine::Button*> FocusableButtons() const;
    // For the automation: the way of play set, the level to play, the diamonds and the open panel.
    nlohmann::ordered_json AutomationState() const override;

  protected:
    void Start() override;
    void Update() override;

  private:
    void Play(VantroGame::MODE_PLAY mode, const char* scene);
    void ShowSwitches();
    bool PanelInfoOpen() const;
    engine::Routine CountDiamonds(int from, int to);
    int shownCoin = -1;
    engine::RoutineId counting = 0;
};
