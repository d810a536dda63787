// Desktop stand-in for the second video network: initialise with a game id, ask whether a placement
// is ready, show it and hear back how it went. Its videos play as a VideoOverlay.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/GameObject.h"

namespace engine {

class Engine;

enum class ShowResult { Failed, Skipped, Finished };

class NimboAds {
public:
    explicit NimboAds(Engine& engine) : engine(engine) {}
    bool IsSupported() const { return true; }
    bool IsInitialized() const { return initialized; }
    void Initialize(std::string_view gameId, bool testMode);
    bool TestMode() const { return testMode; }
    // Ready once initialised, while nothing plays and the ready switch is on.
    bool IsReady(std::string_view placementId) const;
    // Calls `onResult` once: Finished or Skipped when the video closes, Failed on the next frame
    // when it cannot play.
    void Show(std::string_view placementId, std::function<void(ShowResult)> onResult);
    bool IsShowing() const;

private:
    Engine& engine;
    bool initialized = false;
    bool testMode = false;
    std::string gameId;
    ObjectId overlay = 0;
};

}  // namespace engine
