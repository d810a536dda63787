// One leaderboard record, stored online and, as JSON text, in the settings store.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

struct LeaderConfig {
    std::string CountryCode;
    std::string FbId;
    int Score = 0;
    std::string UserName;

    // A new player's record: the country is "US" when none is given; Score is set afterwards.
    static LeaderConfig Create(std::string fbId, std::string userName, std::string country);
};

void to_json(nlohmann::json& j, const LeaderConfig& r);
// Never throws: a member of the wrong type (or a Score outside 0 .. INT_MAX) logs and reads as its default.
void from_json(const nlohmann::json& j, LeaderConfig& r);
