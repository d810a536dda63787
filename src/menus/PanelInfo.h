// The settings panel of the home screen: its title, the sound and music switches, the language
// choice (applied at once and kept) and full screen.
#pragma once

#include <string_view>
#include <vector>

#include "localisation/LanguageManager.h"
#include "platform/engine/Component.h"
#include "platform/engine/Signal.h"

namespace engine {
class Button;
class Sprite;
class Text;
}  // namespace engine

class PanelInfo : public engine::Component {
  public:
    // A switch of the panel: its button's tint and its "on"/"off" caption.
    struct Switch {
        engine::Sprite* pill = nullptr;
        engine::Text* state = nullptr;
    };
    engine::Text* languageName = nullptr;  // the language's own name, between the arrows
    Switch sound, music, fullScreen, colourBlind;
    std::vector<engine::Button*> buttons;  // in reading order, for the keyboard

    void ShowSwitches();
    void OnFullScreenClick();
    void OnColourBlindClick();  // the puzzle's colour-blind palette with marks, on or off
    // Moves the language choice by `step` places in the list and applies it.
    void ChangeLanguage(int step);

    // The languages in the order the choice goes through them.
    static const std::vector<LanguageManager::Language>& LanguageOrder();
    // The language's name in that language: "Español".
    static std::string_view NativeName(LanguageManager::Language language);

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;  // F11 may change full screen while the panel is open

  private:
    void ShowLanguageName();
    bool shownFullScreen = false;
    engine::Connection languageShown;
};
