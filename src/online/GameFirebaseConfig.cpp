#include "online/GameFirebaseConfig.h"

#include <algorithm>

#include "core/DataManager.h"
#include "core/JsonHelper.h"
#include "platform/engine/Engine.h"
#include "platform/services/Log.h"

namespace VantroGame {

void GameFirebaseConfig::Awake() { engine().DontDestroyOnLoad(gameObject()); }

std::optional<std::vector<LeaderConfig>> GameFirebaseConfig::DecodeAnswer(const std::string& body) {
    const auto doc = nlohmann::ordered_json::parse(body, nullptr, false);
    if (!doc.is_object() && !doc.is_array()) return std::nullopt;
    std::vector<LeaderConfig> records;
    for (const auto& entry : doc) {
        if (entry.is_null()) continue;
        if (!entry.is_object()) {
            engine::Log::Warn("Leaderboard answer: an entry is not a record; skipped");
            continue;
        }
        records.push_back(nlohmann::json(entry).get<LeaderConfig>());
    }
    return records;
}

void GameFirebaseConfig::Rank(std::vector<LeaderConfig>& list) {
    std::stable_sort(list.begin(), list.end(), [](const LeaderConfig& a, const LeaderConfig& b) { return a.Score > b.Score; });
}

void GameFirebaseConfig::MergeOwn(std::vector<LeaderConfig>& ranking, const LeaderConfig& own) {
    auto it = std::find_if(ranking.begin(), ranking.end(), [&](const LeaderConfig& r) { return r.FbId == own.FbId; });
    if (it != ranking.end())
        it->Score = std::max(it->Score, own.Score);
    else
        ranking.push_back(own);
    Rank(ranking);
    if (ranking.size() > static_cast<std::size_t>(NUMBER_PLAYER)) ranking.pop_back();
}

bool GameFirebaseConfig::IsCountryCode(std::string_view code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

std::string GameFirebaseConfig::CountryOfLocale(std::string_view locale) {
    const std::size_t mark = locale.find_first_of("_-");
    if (mark == std::string_view::npos) return {};
    std::string region(locale.substr(mark + 1, 2));
    const std::size_t end = mark + 1 + region.size();
    if (end < locale.size() && locale[end] != '.' && locale[end] != '@') return {};
    for (char& c : region)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return IsCountryCode(region) ? region : std::string();
}

void GameFirebaseConfig::GetRankByScore(RankCallback callback) {
    if (!_listRankByScore.empty()) {
        if (auto own = DataManager::GetMeLeader()) MergeOwn(_listRankByScore, *own);
        if (callback) callback(1, _listRankByScore);
        return;
    }
    FirebaseManager::Instance().GetAllData(Table).OrderBy("Score").LimitToLast(NUMBER_PLAYER).Build(
        WhileAlive([this, callback](int status, const std::string& data) {
            ProcessRanking(status, data, callback);
        }));
}

void GameFirebaseConfig::ProcessRanking(int status, const std::string& data, const RankCallback& callback) {
    if (status <= 0 || data.empty()) {
        auto stored = JsonHelper::FromJson<LeaderConfig>(DataManager::GetHighUser());
        if (stored.empty()) {
            if (callback) callback(0, {});
            return;
        }
        _listRankByScore = std::move(stored);
        if (callback) callback(1, _listRankByScore);
        return;
    }
    auto decoded = DecodeAnswer(data);
    if (!decoded) {
        engine::Log::Error("Leaderboard answer is not a table of records");
        if (callback) callback(0, {});
        return;
    }
    Rank(*decoded);
    _listRankByScore = std::move(*decoded);
    DataManager::SetHighUser(JsonHelper::ToJson(_listRankByScore));
    if (callback) callback(1, _listRankByScore);
}

void GameFirebaseConfig::GetLeaderMe(const std::string& fbId, LeaderCallback callback) {
    FirebaseManager::Instance().GetAllData(Table).OrderBy("FbId").EqualTo(fbId).Build(
        WhileAlive([callback](int status, const std::string& data) {
            if (!callback) return;
            if (status <= 0 || data.empty()) return callback(0, std::nullopt);
            auto decoded = DecodeAnswer(data);
            if (!decoded || decoded->empty()) return callback(0, std::nullopt);
            callback(1, decoded->front());
        }));
}

void GameFirebaseConfig::SaveScore(const LeaderConfig& record, WriteCallback callback) {
    const std::string fbId = DataManager::GetFbId();
    if (fbId.empty()) return;
    FirebaseManager& client = FirebaseManager::Instance();
    client.SetAuthToken(DataManager::GetAuthToken());
    client.SaveData(record, Table, fbId, WhileAlive([callback](int status) {
                        if (callback) callback(status);
                    }));
}

void GameFirebaseConfig::GetConfigGame(FirebaseManager::ReadCallback callback) {
    FirebaseManager::Instance().GetAllData("Config").Build(std::move(callback));
}

}  // namespace VantroGame
