/*
 * Sets up the app-wide state and fills it from the remote configuration. Awake registers the mode
 * source, starts the social SDK and reads the unlocked level; Start sets the frame rate and the
 * texts and queues the configuration fetch for the next frame. A fetched text, a failed fetch and
 * a missing fetcher all end in ProcessData, which copies the parsed values into the members or
 * hands over to processDefault. Until then the members hold their in-class initial values.
 */
#include "core/VantroExecute.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "core/DataManager.h"
#include "core/GameLimits.h"
#include "core/VantroConfigs.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"
#include "platform/services/SocialSdk.h"

namespace VantroGame {

// The mode source registered in Awake captures this object, so it is withdrawn before the object
// goes.
VantroExecute::~VantroExecute() { DataManager::ClearModeSource(this); }

void VantroExecute::Awake() {
    listApp.clear();
    // The store's per-mode keys follow the way of play this state holds.
    DataManager::SetModeSource(this, [this] { return modeGame; });
    auto& services = engine().GetServices();
    if (engine::SocialSdk* social = services.social) {
        if (social->IsInitialized())
            social->ActivateApp();
        else
            social->Init([this] { InitCallback(); }, [this](bool shown) { OnHideNimbo(shown); });
    }
    // A level past the last one (stored by earlier versions) does not exist to be played.
    Level = LevelUnLock = std::clamp(DataManager::GetLevelUnlock(), FIRST_LEVEL, LAST_LEVEL);
    modeGame = MODE_PLAY::grainfit;
    // It must already be kept when the start-up scene gives way to the home screen.
    engine().DontDestroyOnLoad(gameObject());
}

void VantroExecute::Start() {
    engine().SetTargetFrameRate(60);
    SetLanguage();
    StartRoutine(FetchConfigNextFrame());
    engine().DontDestroyOnLoad(gameObject());
}

void VantroExecute::SetLanguage() {
    if (languageLoader)
        languageLoader(engine().GetServices().deviceLanguage);
    else
        engine::Log::Error("No language loader installed: texts stay as they are");
}

void VantroExecute::InitCallback() {
    engine::SocialSdk* social = engine().GetServices().social;
    if (social && social->IsInitialized())
        social->ActivateApp();
    else
        engine::Log::Info("Failed to Initialize the Facebook SDK");
}

// A time scale of 0 holds scaled game time while the game is hidden; 1 lets it run again.
void VantroExecute::OnHideNimbo(bool isGameShown) { engine().Time().SetTimeScale(isGameShown ? 1 : 0); }

engine::Routine VantroExecute::FetchConfigNextFrame() {
    co_await engine::NextFrame{};
    if (configFetcher)
        configFetcher([this](int status, std::string data) { ProcessData(status, data); });
    else
        ProcessData(0, "no database client");
}

void VantroExecute::ProcessData(int errorData, const std::string& data) {
    // A status of 0 or below, or an empty text, counts as a failed fetch.
    if (errorData <= 0 || data.empty()) {
        processDefault();
        return;
    }
    // The document is three levels deep (the list of games); the rest is room.
    std::string why;
    const auto doc = engine::JsonRead::Parse(data, 8, why).value_or(nlohmann::json());
    ConfigGame config;
    try {
        // Checked before the shape of the document, so the log gives the parser's reason rather
        // than "not an object".
        if (!why.empty()) throw std::runtime_error(why);
        if (!doc.is_object()) throw std::runtime_error("not an object");
        // Converted into a local first: if a field throws, the members have not been half
        // overwritten.
        config = doc.get<ConfigGame>();
    } catch (const std::exception& e) {
        engine::Log::Info(std::string("Remote configuration unusable (") + e.what() + "); using defaults");
        processDefault();
        return;
    }
    // An empty list leaves the earlier listApp in place.
    if (!config.MoreGame.empty()) listApp = config.MoreGame;
    Admob_Ads = config.Admob_Ads;
    Nimbo_Ads = config.Nimbo_Ads;
    Mode_Ads = config.Mode_Ads;
    adsPause = config.Pause_Ads;
    adsOver = config.Over_Ads;
    adsReplay = config.Replay_Ads;
    Time_Ads = config.Time_Ads;
    Banner_Ads = config.Banner_Ads;
    Display_Ads = config.Display_Ads;
}

// These values can differ from the in-class ones: Mode_Ads is 1 until this runs and 0 afterwards.
void VantroExecute::processDefault() {
    Mode_Ads = VantroConfigs::MODE_ADS;
    Admob_Ads = VantroConfigs::ADMOB_ADS;
    Nimbo_Ads = VantroConfigs::NIMBO_ADS;
    adsPause = VantroConfigs::PAUSE_ADS;
    adsOver = VantroConfigs::OVER_ADS;
    adsReplay = VantroConfigs::REPLAY_ADS;
    Time_Ads = VantroConfigs::TIME_ADS;
    Banner_Ads = 1;
}

void VantroExecute::OnApplicationQuit() {
    std::ostringstream line;
    line << "Application ending after " << engine().Time().Time() << " seconds";
    engine::Log::Info(line.str());
}

}  // namespace VantroGame
