// The falling-brick game's pause panel, its own object: continue, a new game, home, or the rating panel.
#pragma once

#include <functional>

#include "core/VantroSingleton.h"

class PauseManager : public VantroGame::VantroSingleton<PauseManager> {
public:
    engine::GameObject* card = nullptr;  // the panel body that pops in
    std::function<void()> showRate;      // brings the rating panel up

    void ShowPause();
    void CoutinueClick();
    void NewGame();
    void HomeClick();
    void RateClick();  // the rating panel, over this one
    bool Shown() const;    // false from the moment continue is pressed
    bool Leaving() const;  // the card is shrinking out after continue
};
