// Records of the remote configuration document.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace VantroGame {

struct VantroApp {
    std::string appPackage, appId, appIcon, appName;
};

struct ConfigGame {
    int Admob_Ads = 0, Nimbo_Ads = 0, Mode_Ads = 0, Pause_Ads = 0, Over_Ads = 0, Replay_Ads = 0, Time_Ads = 0,
        Banner_Ads = 0, Display_Ads = 0;
    std::vector<VantroApp> MoreGame;
};

// Members absent from the document read as 0 (or empty); a member of the wrong type, or a number
// that is no whole int, fails the parse.
void from_json(const nlohmann::json& j, VantroApp& app);
void to_json(nlohmann::json& j, const VantroApp& app);
void from_json(const nlohmann::json& j, ConfigGame& config);

}  // namespace VantroGame
