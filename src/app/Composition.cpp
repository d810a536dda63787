#include "app/Composition.h"

#include "app/OnlineSetup.h"

#include "ads/VantroAdsManager.h"
#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/FadeManager.h"
#include "core/SplashManager.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "menus/MenuKeys.h"
#include "platform/engine/BoxCollider.h"
#include "platform/engine/Engine.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/services/Log.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/Services.h"
#include "platform/services/SettingsStore.h"

namespace {
bool languageFromCommandLine = false;

// Told once the texts are loaded, so the warning speaks the player's language.
void WarnIfStoreKeepsNothing() {
    const engine::Services& services = engine::Engine::Current().GetServices();
    if (!services.store || services.store->KeepsChanges() || !services.dialog) return;
    engine::Log::Warn("The player is told that changes will not be kept");
    // On a first run there is no progress to speak of.
    const char* key = DataManager::HasProgress() ? "txtStoreReadOnly" : "txtStoreReadOnlyNew";
    services.dialog->Show("Grainfit", LanguageManager::Instance().GetData(key),
                          engine::MessageDialog::Buttons::Ok);
}

// The dialog's buttons speak the language loaded when it opens.
engine::MessageDialog::Captions DialogCaptions() {
    if (!LanguageManager::Exists()) return {};
    const LanguageManager& texts = LanguageManager::Instance();
    return {texts.GetData("txtOk"), texts.GetData("txtCancel")};
}

// The player's choice from the settings panel, unless the command line named a language.
LanguageManager::Language ChosenLanguage(const std::string& deviceLocale) {
    const std::string stored = DataManager::GetLanguage();
    if (!languageFromCommandLine && !stored.empty()) {
        if (auto chosen = LanguageManager::FromName(stored)) return *chosen;
        engine::Log::Warn("Stored language \"" + stored +
                          "\" is not one of ours; using the desktop's");
    }
    return LanguageManager::FromDeviceLocale(deviceLocale);
}
}  // namespace

void InstallAppHooks() {
    VantroGame::VantroExecute::languageLoader = [](const std::string& deviceLocale) {
        LanguageManager::Instance().LoadLanguage(ChosenLanguage(deviceLocale));
        WarnIfStoreKeepsNothing();
    };
}

void SetLanguageFromCommandLine(bool named) {
    languageFromCommandLine = named;
}

// The app state, the texts, the sound and the videos live on one object kept for the whole run.
void AddLongLivedManagers(engine::GameObject& app) {
    app.AddComponent<LanguageManager>();
    if (engine::MessageDialog* dialog = engine::Engine::Current().GetServices().dialog)
        dialog->SetCaptions(DialogCaptions);
    app.AddComponent<VantroGame::VantroExecute>();
    app.AddComponent<VantroGame::SoundManager>();
    app.AddComponent<VantroGame::VantroAdsManager>();
    app.AddComponent<FullScreenKey>();
}

void BuildSplashScene(engine::Engine& e) {
    InstallAppHooks();
    AddLongLivedManagers(e.CreateObject("VantroExecute"));

    auto& fade = e.CreateObject("FadeOverlay");
    e.DontDestroyOnLoad(fade);
    fade.AddComponent<engine::Canvas>().sortOrder = 900;
    fade.AddComponent<engine::BoxCollider>();
    auto& dark = fade.AddComponent<engine::Sprite>("white");
    dark.size = engine::Vec2{720, 1280};
    dark.color = engine::Color::Rgb255(12, 10, 30, 1);
    fade.AddComponent<FadeManager>();

    auto& splash = e.CreateObject("SplashManager");
    splash.AddComponent<SplashManager>();

    InstallOnline(e);
}
