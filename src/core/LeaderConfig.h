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
// Never throws: a member of the wrong type (or a Score outside 0 .. INT_MAX) logs and reads as its default.
void from_json(const nlohmann::json& j, LeaderConfig& r);
