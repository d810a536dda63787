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
    // Records are two levels deep in an answer; the rest is room for members a later game adds.
    static constexpr int RECORD_DEPTH = 8;
    // Fifty records of at most a 64-byte id (twice: key and FbId), a 32-character name escaped to
    // 384 bytes and the fixed members come to about 30 kB; twice that leaves room and keeps the
    // parse of the largest answer a small part of a frame (bench/online_bench.cpp).
    static constexpr std::size_t RANKING_ANSWER_BYTES = 64 * 1024;
    static constexpr std::size_t RECORD_ANSWER_BYTES = 8 * 1024;    // one record, a long key included
    static constexpr std::size_t CONFIG_ANSWER_BYTES = 64 * 1024;   // a few numbers and the list of games
    std::string Table = "Leaderboard";  // the node whose children are the records, keyed by FbId
    std::vector<LeaderConfig> _listRankByScore;  // best first; fetched while empty, then kept

    void GetRankByScore(RankCallback callback);
    // Drops the held ranking and reads it again (the table changed elsewhere).
    void RefreshRanking(RankCallback callback);
    // Holds `list`, ranked, as the ranking and keeps its offline copy.
    void TakeRanking(std::vector<LeaderConfig> list);
    // Listens to the ranking window while `changed` is wanted: it gets the ranking (merged as
    // GetRankByScore does) when the stream opens and after each change written elsewhere; where
    // streaming is refused or the stream ends, once more from one read. Replaces any listener.
    void ListenRanking(RankCallback changed);
    void StopListening();
    bool Listening() const { return streamId != 0; }
    // Reads the record under the player's own key; one that names another player is no answer.
    void GetLeaderMe(const std::string& fbId, LeaderCallback callback);
    // Writes under the signed-in player's id, with their token, whatever the record says; signed
    // out, does nothing at all.
    void SaveScore(const LeaderConfig& record, WriteCallback callback);
    void GetConfigGame(FirebaseManager::ReadCallback callback);

    // The records of a query answer in answer order (an object keyed by id, or the array the
    // database sends for dense integer keys), each one's FbId its key; absent and malformed
    // entries dropped; null is an empty table. Nothing when the answer is no object or array, or
    // is nested deeper than RECORD_DEPTH.
    static std::optional<std::vector<LeaderConfig>> DecodeAnswer(const std::string& body);
    // The same of an answer already parsed, `order` its member names in the order of the text.
    static std::optional<std::vector<LeaderConfig>> DecodeRecords(const nlohmann::json& doc,
                                                                  const std::vector<std::string>& order);
    // One event of the table's stream: put and patch give their path and data; keep-alive nothing;
    // anything else (cancel, auth_revoked, an unknown type, data that is no such object) is the end.
    struct StreamChange {
        std::string path;
        nlohmann::json data;
        std::vector<std::string> order;  // the member names of data, in the order sent
    };
    enum class EventKind { Change, Nothing, End };
    static EventKind DecodeEvent(const std::string& type, const std::string& data, StreamChange& change,
                                 std::string& why);
    // The record read under `key`; nothing (logged) when it is not one or names another player.
    static std::optional<LeaderConfig> DecodeRecord(const std::string& body, const std::string& key);
    // The stored own record when it is the signed-in player's (its FbId their stored id).
    static std::optional<LeaderConfig> OwnRecord();
    // The place (1 first) of the record keyed `key` in the ranking; 0 when it is not there.
    static int PositionOf(const std::vector<LeaderConfig>& ranking, const std::string& key);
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

    void OnDestroy() override;

private:
    void ProcessRanking(int status, const std::string& data, const RankCallback& callback);
    bool OnStreamEvent(const std::string& type, const std::string& data);
    // One read of the ranking for the listener; a change during it asks for one more after it.
    void ReadForListener();

    engine::HttpId streamId = 0;
    RankCallback listener;
    bool streamOpened = false;  // the first put (the window) has been taken
    bool reading = false, readAgain = false;
};

}  // namespace VantroGame
