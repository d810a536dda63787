// One leaderboard record, stored online and, as JSON text, in the settings store.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

struct LeaderConfig {
    std::string CountryCode;
    std::string FbId;
    int Score = 0;
    std::string UserName;
};

void to_json(nlohmann::json& j, const LeaderConfig& r);
void from_json(const nlohmann::json& j, LeaderConfig& r);
