/*
 * Keeps the settings panel in step with values that live elsewhere: sound, display mode,
 * colour-blind palette and language. The click handlers change the setting at its source and then
 * redraw by reading it back, so the panel holds no second copy except the full-screen state it
 * last drew. The language label is refreshed by a signal, the full-screen switch by a check in
 * Update.
 */
#include "menus/PanelInfo.h"

#include <algorithm>

#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "menus/DisplayMode.h"
#include "platform/render/Renderable.h"
#include "platform/services/Log.h"

using Language = LanguageManager::Language;
using VantroGame::SoundManager;

namespace {
constexpr engine::Color ON = engine::Color::Rgb255(76, 196, 122);
constexpr engine::Color OFF = engine::Color::Rgb255(132, 126, 168);
}  // namespace

const std::vector<Language>& PanelInfo::LanguageOrder() {
    static const std::vector<Language> order = {
        Language::EN, Language::DE, Language::SP, Language::FR, Language::IT, Language::PT,
        Language::TR, Language::VN, Language::JA, Language::KR, Language::CN};
    return order;
}

std::string_view PanelInfo::NativeName(Language language) {
    switch (language) {
        case Language::TR:
            return "Türkçe";
        case Language::EN:
            return "English";
        case Language::CN:
            return "中文";
        case Language::DE:
            return "Deutsch";
        case Language::FR:
            return "Français";
        case Language::JA:
            return "日本語";
        case Language::KR:
            return "한국어";
        case Language::PT:
            return "Português";
        case Language::SP:
            return "Español";
        case Language::VN:
            return "Tiếng Việt";
        case Language::IT:
            return "Italiano";
    }
    // Reached just for a value outside the cases above.
    return "English";
}

void PanelInfo::Awake() {
    // Also while the panel is closed: the name is right whenever it opens.
    languageShown =
        LanguageManager::Instance().languageChanged.Connect([this] { ShowLanguageName(); });
}

void PanelInfo::Start() {
    ShowLanguageName();
    ShowSwitches();
}

void PanelInfo::Update() {
    // Full screen can change without a click here, so the drawn state is compared with the real
    // one each frame.
    if (DisplayMode::IsFullScreen() != shownFullScreen) ShowSwitches();
}

void PanelInfo::ShowLanguageName() {
    if (languageName) languageName->text = NativeName(LanguageManager::Instance().currentLanguage);
}

void PanelInfo::ShowSwitches() {
    // A switch whose pill or caption was not set is drawn without that part.
    auto show = [](Switch& s, bool on) {
        if (s.pill) s.pill->color = on ? ON : OFF;
        if (s.state) LanguageManager::Keyed(*s.state, on ? "txtOn" : "txtOff");
    };
    show(sound, SoundManager::IsSoundOn());
    show(music, SoundManager::IsMusicOn());
    // Recorded as it is drawn; otherwise Update would see a difference and redraw on every frame.
    shownFullScreen = DisplayMode::IsFullScreen();
    show(fullScreen, shownFullScreen);
    show(colourBlind, DataManager::GetColourBlind());
}

void PanelInfo::OnColourBlindClick() {
    if (SoundManager::IsSoundOn()) SoundManager::Instance().PlaySound("click");
    DataManager::SetColourBlind(!DataManager::GetColourBlind());
    ShowSwitches();
}

void PanelInfo::OnFullScreenClick() {
    if (SoundManager::IsSoundOn()) SoundManager::Instance().PlaySound("click");
    DisplayMode::ToggleFullScreen();
    ShowSwitches();
}

void PanelInfo::ChangeLanguage(int step) {
    if (SoundManager::IsSoundOn()) SoundManager::Instance().PlaySound("click");
    const auto& order = LanguageOrder();
    LanguageManager& lang = LanguageManager::Instance();
    const auto at = std::find(order.begin(), order.end(), lang.currentLanguage);
    const int n = static_cast<int>(order.size());
    // A current language missing from the list counts as the first place.
    const int i = at == order.end() ? 0 : static_cast<int>(at - order.begin());
    // The second modulo keeps the index in range for negative steps: with 11 languages, one step
    // back from 0 gives (-1 + 11) % 11 = 10, the last.
    const Language next = order[static_cast<std::size_t>(((i + step) % n + n) % n)];
    lang.LoadLanguage(next);
    // The choice is stored by name, not by its place in the list, so reordering the list leaves a
    // stored choice intact.
    DataManager::SetLanguage(std::string(LanguageManager::Name(next)));
    engine::Log::Info("Language chosen: " + std::string(LanguageManager::Name(next)));
}
