// The full-screen overlay kept across scenes: its collider spans the screen, and it fades each
// newly loaded scene in from dark.
#pragma once

#include <string>

#include "core/VantroSingleton.h"

class FadeManager : public VantroGame::VantroSingleton<FadeManager> {
public:
    static constexpr double FADE_SECONDS = 0.25;

protected:
    void Start() override;
    void Update() override;

private:
    std::string shownScene;
    double fadeLeft = 0;
};
