#include "core/LeaderConfig.h"

#include <cmath>
#include <limits>

#include "platform/services/Log.h"

namespace {

void ReadText(const nlohmann::json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (it->is_string())
        out = it->get<std::string>();
    else
        engine::Log::Warn(std::string("Leaderboard record: ") + key + " is not a text; left empty");
}

void ReadScore(const nlohmann::json& j, int& out) {
    auto it = j.find("Score");
    if (it == j.end() || it->is_null()) return;
    constexpr double LOW = std::numeric_limits<int>::min(), HIGH = std::numeric_limits<int>::max();
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        const auto v = it->get<std::int64_t>();
        out = static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    } else if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        out = v > static_cast<std::uint64_t>(HIGH) ? std::numeric_limits<int>::max() : static_cast<int>(v);
    } else if (it->is_number_float() && std::isfinite(it->get<double>())) {
        out = static_cast<int>(std::clamp(std::trunc(it->get<double>()), LOW, HIGH));
    } else {
        engine::Log::Warn("Leaderboard record: Score is not a number; read as 0");
    }
}

}  // namespace

LeaderConfig LeaderConfig::Create(std::string fbId, std::string userName, std::string country) {
    LeaderConfig r;
    r.FbId = std::move(fbId);
    r.UserName = std::move(userName);
    r.CountryCode = country.empty() ? "US" : std::move(country);
    return r;
}

void to_json(nlohmann::json& j, const LeaderConfig& r) {
    j = nlohmann::json{{"CountryCode", r.CountryCode}, {"FbId", r.FbId}, {"Score", r.Score}, {"UserName", r.UserName}};
}

void from_json(const nlohmann::json& j, LeaderConfig& r) {
    r = LeaderConfig{};
    if (!j.is_object()) {
        engine::Log::Warn("Leaderboard record is not an object; read as an empty record");
        return;
    }
    ReadText(j, "CountryCode", r.CountryCode);
    ReadText(j, "FbId", r.FbId);
    ReadScore(j, r.Score);
    ReadText(j, "UserName", r.UserName);
}
