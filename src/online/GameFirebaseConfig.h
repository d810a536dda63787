// The online high-score table: reads and writes player records through the database client,
// ranks them, merges the player's own record and falls back on the stored copy offline. Also
// forwards the read of the remote configuration document.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/LeaderConfig.h"
#include "core/VantroSingleton.h"
#include "online/FirebaseManager.h"

namespace VantroGame {

class GameFirebaseConfig : public VantroSingleton<GameFirebaseConfig> {
public:
    using RankCallback = std::function<void(int status, std::vector<LeaderConfig> list)>;
    using LeaderCallback = std::function<void(int status, std::optional<LeaderConfig> record)>;
    using WriteCallback = std::function<void(int status)>;

    static constexpr int NUMBER_PLAYER = 50;
    std::string Table = "Leaderboard";  // the node whose children are the records, keyed by FbId
    std::vector<LeaderConfig> _listRankByScore;  // best first; fetched while empty, then kept

    void GetRankByScore(RankCallback callback);
    void GetLeaderMe(const std::string& fbId, LeaderCallback callback);
    // Writes under the stored "FbId" whatever the record says; without one, does nothing at all.
    void SaveScore(const LeaderConfig& record, WriteCallback callback);
    void GetConfigGame(FirebaseManager::ReadCallback callback);

    // The records of a query answer in answer order (an object keyed by id, or the array the
    // database sends for dense integer keys); absent and malformed entries dropped. Nothing when
    // the answer is no object or array.
    static std::optional<std::vector<LeaderConfig>> DecodeAnswer(const std::string& body);
    // Highest Score first; equal scores keep their order.
    static void Rank(std::vector<LeaderConfig>& list);
    // Lifts or adds `own`, ranks again and keeps at most NUMBER_PLAYER records.
    static void MergeOwn(std::vector<LeaderConfig>& ranking, const LeaderConfig& own);
    // Two upper-case ASCII letters: the only country codes a flag path is ever built from.
    static bool IsCountryCode(std::string_view code);
    // The region of a locale ("es_ES", "pt-BR.UTF-8" give ES, BR); empty when it names none.
    static std::string CountryOfLocale(std::string_view locale);

protected:
    void Awake() override;

private:
    void ProcessRanking(int status, const std::string& data, const RankCallback& callback);
};

}  // namespace VantroGame
