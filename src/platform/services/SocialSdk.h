// Desktop stand-in for the social-login SDK: initialisation, app activation and the hide-game hook.
#pragma once

#include <functional>

namespace engine {

class Engine;

class SocialSdk {
public:
    explicit SocialSdk(Engine& engine) : engine(engine) {}
    bool IsInitialized() const { return initialized; }
    // Completes on the next frame; `onInit` runs then, `onHideGame(shown)` whenever the SDK's own
    // screens hide or show the game.
    void Init(std::function<void()> onInit, std::function<void(bool)> onHideGame);
    void ActivateApp() { ++activations; }
    int Activations() const { return activations; }
    // What the SDK does when its own screens cover the game and when they leave.
    void SetGameShown(bool shown);

private:
    Engine& engine;
    bool initialized = false;
    int activations = 0;
    std::function<void(bool)> hideHook;
};

}  // namespace engine
