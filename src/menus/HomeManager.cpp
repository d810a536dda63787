/*
 * Answers the home screen's buttons: a handler changes a setting, opens a panel or starts a game,
 * and the widgets are then refreshed from the stored values. Open panels rank shop, settings,
 * leaderboard; Back, FocusableButtons and AutomationState test them in that order and must stay in
 * step. The diamond count runs over several frames, with shownCoin and counting shared between
 * Update, ShowDiamonds and CountDiamonds.
 */
#include "menus/HomeManager.h"

#include <algorithm>

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/FormatNumber.h"
#include "core/SceneNames.h"
#include "core/VantroConfigs.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "menus/LeaderManager.h"
#include "menus/PanelInfo.h"
#include "menus/ShopManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/CardMotion.h"
#include "platform/render/Renderable.h"
#include "platform/services/Desktop.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"

using VantroGame::MODE_PLAY;
using VantroGame::SoundManager;
using VantroGame::VantroExecute;

namespace {
void ClickWhenSoundOn() {
    if (SoundManager::IsSoundOn()) SoundManager::Instance().PlaySound("click");
}
}  // namespace

void HomeManager::Start() {
    VantroGame::VantroAdsManager::Instance().setup();
    SoundManager& sound = SoundManager::Instance();
    if (SoundManager::IsMusicOn()) {
        sound.StopAllMusic();
        sound.PlayMusic("background", true);
    }
    ShowSwitches();
    // Set directly, so the screen opens on the balance without a count and Update finds no
    // difference.
    shownCoin = DataManager::GetCoin();
    if (txtDiamond) txtDiamond->text = FormatNumber(shownCoin);
    if (txtLevelNumber) txtLevelNumber->text = std::to_string(DataManager::GetLevelUnlock());
}

// Waits while a count runs. A balance that changes meanwhile differs from shownCoin, so it is
// picked up once counting is back at 0.
void HomeManager::Update() {
    // Diamonds earned elsewhere on this screen (a video of another panel) count up here too.
    if (counting == 0 && DataManager::GetCoin() != shownCoin) ShowDiamonds();
}

// Of each pair of icons one is active at a time. The settings panel is refreshed too, because its
// sound and music switches lead to the same handlers.
void HomeManager::ShowSwitches() {
    const bool music = SoundManager::IsMusicOn(), sound = SoundManager::IsSoundOn();
    if (s_music_on) s_music_on->SetActive(music);
    if (s_music_off) s_music_off->SetActive(!music);
    if (s_sound_on) s_sound_on->SetActive(sound);
    if (s_sound_off) s_sound_off->SetActive(!sound);
    if (settings) settings->ShowSwitches();
}

void HomeManager::ShowDiamonds() {
    const int target = DataManager::GetCoin();
    // Two routines would both write the label, so the running one is stopped first. shownCoin is
    // below 0 only before a balance has been shown; the count then starts at its target.
    if (counting) StopRoutine(counting);
    counting = StartRoutine(CountDiamonds(shownCoin < 0 ? target : shownCoin, target));
}

// Counts up (or down) to the new balance over half a second, eased out.
engine::Routine HomeManager::CountDiamonds(int from, int to) {
    constexpr double SECONDS = 0.5;
    // Holds the target from the start, not the number on the label, so Update does not see a
    // difference once the count is over.
    shownCoin = to;
    for (double t = 0; t < SECONDS; t += DeltaTime()) {
        // From 100 to 200 at t = 0.25, u is 0.5 and eased is 0.75, so the label shows 175. The
        // loop ends before eased reaches 1, hence the exact value written after it.
        const double u = t / SECONDS, eased = 1 - (1 - u) * (1 - u);
        if (txtDiamond) txtDiamond->text = FormatNumber(from + static_cast<int>((to - from) * eased));
        co_await engine::NextFrame{};
    }
    if (txtDiamond) txtDiamond->text = FormatNumber(to);
    // Zero means that no count is running. As t starts at 0 the loop waits at least once, so this
    // comes after ShowDiamonds has stored the id.
    counting = 0;
}

void HomeManager::Play(MODE_PLAY mode, const char* scene) {
    SoundManager::Instance().PlaySound("click");
    // Scenes::GRAINFIT serves two modes, so the mode is stored before the scene is asked for.
    VantroExecute::Instance().modeGame = mode;
    engine().LoadScene(scene);
}

void HomeManager::GrainfitClick() {
    Play(MODE_PLAY::grainfit, Scenes::GRAINFIT);
}
void HomeManager::ClassicOrHardClick() {
    Play(MODE_PLAY::classic, Scenes::CLASSIC);
}

void HomeManager::LevelClick() {
    // The highest unlocked level, also when one was won since the app started.
    VantroExecute& app = VantroExecute::Instance();
    // With 3 in memory and 5 stored, both LevelUnLock and Level become 5. Taking the larger one
    // keeps a lower stored value from pulling the level back.
    app.LevelUnLock = std::max(app.LevelUnLock, DataManager::GetLevelUnlock());
    app.Level = app.LevelUnLock;
    Play(MODE_PLAY::level, Scenes::GRAINFIT);
}

void HomeManager::onRateClick() {
    ClickWhenSoundOn();
    engine().GetServices().desktop->OpenUrl("market://details?id=" +
                                            std::string(VantroGame::VantroConfigs::APP_ID));
}

void HomeManager::onMoreClick() {
    ClickWhenSoundOn();
    engine().GetServices().desktop->OpenUrl("market://search?q=pub:" +
                                            std::string(VantroGame::VantroConfigs::PUBLISHER));
}

// Quits at once, unlike Back, which asks first.
void HomeManager::onExitClick() {
    ClickWhenSoundOn();
    engine().Quit();
}

void HomeManager::onSoundClick() {
    SoundManager& sound = SoundManager::Instance();
    // Asked for before the switch, while the old setting still holds.
    sound.PlaySound("click");
    if (SoundManager::IsSoundOn())
        sound.SoundOff();
    else
        sound.SoundOn();
    ShowSwitches();
}

void HomeManager::onMusicClick() {
    ClickWhenSoundOn();
    SoundManager& sound = SoundManager::Instance();
    if (SoundManager::IsMusicOn()) {
        sound.StopAllMusic();
        sound.MusicOff();
    } else {
        // The setting is on before the track is asked for; in the other branch the music stops
        // before the setting goes off.
        sound.MusicOn();
        sound.PlayMusic("background");
    }
    ShowSwitches();
}

void HomeManager::HighscoreClick() {
    ClickWhenSoundOn();
    if (leaderboard) leaderboard->OpenLeaderBoard();
}

bool HomeManager::PanelInfoOpen() const {
    return panelInfo && panelInfo->ActiveInHierarchy();
}

void HomeManager::ShowPanelInfo() {
    if (!panelInfo) return;
    ClickWhenSoundOn();
    // PanelInfoOpen looks at the whole hierarchy and the parent starts inactive, so both objects
    // must be switched on.
    if (panelInfo->Parent()) panelInfo->Parent()->SetActive(true);
    panelInfo->SetActive(true);
    cardmotion::Enter(engine(), *panelInfo, *this, PANEL_SECONDS);
}

void HomeManager::ClosePanelInfo() {
    if (!panelInfo || cardmotion::Leaving(*panelInfo)) return;  // a second tap while it shrinks
    ClickWhenSoundOn();
    engine::GameObject* panel = panelInfo;
    // Both objects stay active until the shrink has ended, so PanelInfoOpen remains true
    // meanwhile. Only then are the panel and the parent with the dimmer switched off.
    cardmotion::Leave(engine(), *panel, *this, PANEL_SECONDS).OnComplete([panel] {
        panel->SetActive(false);
        if (panel->Parent()) panel->Parent()->SetActive(false);
    });
}

void HomeManager::Back() {
    if (shop && shop->IsOpen()) {
        shop->CloseShop();
        return;
    }
    // A second Escape during the shrink also ends here: ClosePanelInfo returns early and the quit
    // question does not appear.
    if (PanelInfoOpen()) {
        ClosePanelInfo();
        return;
    }
    if (leaderboard && leaderboard->IsOpen()) {
        leaderboard->CloseLeaderBoard();
        return;
    }
    const std::string question = LanguageManager::Instance().GetData("txtQuitQuestion");
    engine().GetServices().dialog->Show("Grainfit", question,
                                        engine::MessageDialog::Buttons::OkCancel,
                                        [this] { engine().Quit(); });
}

std::vector<engine::Button*> HomeManager::FocusableButtons() const {
    if (shop && shop->IsOpen()) return shop->Buttons();
    if (PanelInfoOpen() && settings) return settings->buttons;
    if (leaderboard && leaderboard->IsOpen()) return leaderboard->Buttons();
    return homeButtons;
}

nlohmann::ordered_json HomeManager::AutomationState() const {
    const VantroExecute& app = VantroExecute::Instance();
    const char* panel = shop && shop->IsOpen() ? "ShopPanel"
                        : PanelInfoOpen()      ? "SettingsPanel"
                        : leaderboard && leaderboard->IsOpen() ? "LeaderboardPanel"
                                                               : nullptr;
    // Null is wrapped in a JSON value because both branches of ?: need one type; with no panel
    // open, "panel" comes out as JSON null.
    return {{"modeGame", std::string(VantroGame::ModeName(app.modeGame))},
            {"Level", app.Level},
            {"LevelUnLock", app.LevelUnLock},
            {"coin", DataManager::GetCoin()},
            {"sound", SoundManager::IsSoundOn()},
            {"music", SoundManager::IsMusicOn()},
            {"panel", panel ? nlohmann::ordered_json(panel) : nlohmann::ordered_json(nullptr)},
            {"leaderboard", leaderboard ? leaderboard->AutomationState() : nlohmann::ordered_json(nullptr)}};
}
