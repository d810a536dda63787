#include "core/LeaderConfig.h"

void to_json(nlohmann::json& j, const LeaderConfig& r) {
    j = nlohmann::json{{"CountryCode", r.CountryCode}, {"FbId", r.FbId}, {"Score", r.Score}, {"UserName", r.UserName}};
}

void from_json(const nlohmann::json& j, LeaderConfig& r) {
    r.CountryCode = j.value("CountryCode", std::string());
    r.FbId = j.value("FbId", std::string());
    r.Score = j.value("Score", 0);
    r.UserName = j.value("UserName", std::string());
}
