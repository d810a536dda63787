// Built-in settings of the app: identifiers of the app and of the video networks, and the defaults
// of the remote configuration.
#pragma once

#include <string_view>

namespace VantroGame {

struct VantroConfigs {
    static constexpr std::string_view gameId = "grainfit-desktop-video";
    static constexpr std::string_view ADMOB_REWARD = "grainfit-rewarded-video";
    static constexpr std::string_view APP_ID = "com.grainfit.blockpuzzle";
    static constexpr std::string_view PUBLISHER = "Grainfit Games";
    static constexpr int ADMOB_ADS = 2;
    static constexpr int NIMBO_ADS = 1;
    static constexpr int MODE_ADS = 0;
    static constexpr int PAUSE_ADS = 0;
    static constexpr int OVER_ADS = 1;
    static constexpr int REPLAY_ADS = 1;
    static constexpr int TIME_ADS = 30;
};

}  // namespace VantroGame
