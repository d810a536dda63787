/*
 * Builds leaderboard records and converts them to and from JSON. Reading starts from an empty
 * record and takes the members one by one, so a bad member costs its own value and not the rest. A
 * missing member keeps its default silently, while an unusable one is also logged.
 */
#include "core/LeaderConfig.h"

#include <climits>

#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"

namespace {
void Complain(const char* member, const char* fallback) {
    engine::Log::Warn(std::string("Leaderboard record: \"") + member + "\" is not usable; using " + fallback);
}

std::string ReadText(const nlohmann::json& j, const char* member) {
    auto it = j.find(member);
    if (it == j.end()) return {};
    if (auto v = engine::JsonRead::Text(*it)) return *v;
    Complain(member, "an empty text");
    return {};
}
}  // namespace

LeaderConfig LeaderConfig::Create(std::string fbId, std::string userName, std::string country) {
    LeaderConfig r;
    r.FbId = std::move(fbId);
    r.UserName = std::move(userName);
    // The "US" fallback belongs to new records; from_json leaves a missing country empty.
    r.CountryCode = country.empty() ? "US" : std::move(country);
    return r;
}

void to_json(nlohmann::json& j, const LeaderConfig& r) {
    j = nlohmann::json{{"CountryCode", r.CountryCode}, {"FbId", r.FbId}, {"Score", r.Score}, {"UserName", r.UserName}};
}

void from_json(const nlohmann::json& j, LeaderConfig& r) {
    // Clears what the caller's record held, so no old value survives where a member is missing.
    r = LeaderConfig{};
    if (!j.is_object()) {
        engine::Log::Warn("Leaderboard record is not an object; using an empty record");
        return;
    }
    r.CountryCode = ReadText(j, "CountryCode");
    r.FbId = ReadText(j, "FbId");
    r.UserName = ReadText(j, "UserName");
    if (auto it = j.find("Score"); it != j.end()) {
        if (auto score = engine::JsonRead::Integer(*it, 0, INT_MAX))
            r.Score = static_cast<int>(*score);
        else
            Complain("Score", "0");
    }
}
