/*
 * Holds the online ranking and turns the database's answers into it. A read, or the opening event
 * of a stream, is decoded, ranked, cut to NUMBER_PLAYER and held in _listRankByScore, with a copy
 * stored for the times a read fails. GetRankByScore answers from the held list and reads only
 * while that is empty, so a forced read has to clear it first. Later stream changes are not
 * applied to the list; they, like the stream's end, set off a fresh read. Whose record it is
 * follows from the key it sits under, not from the FbId inside it.
 */
#include "online/GameFirebaseConfig.h"

#include <algorithm>
#include <set>

#include "core/DataManager.h"
#include "core/JsonHelper.h"
#include "core/PlayerAccount.h"
#include "platform/engine/Engine.h"
#include "platform/services/JsonRead.h"
#include "platform/services/Log.h"

namespace VantroGame {

void GameFirebaseConfig::Awake() { engine().DontDestroyOnLoad(gameObject()); }

void GameFirebaseConfig::OnDestroy() { StopListening(); }

std::optional<std::vector<LeaderConfig>> GameFirebaseConfig::DecodeAnswer(const std::string& body) {
    std::string why;
    std::vector<std::string> order;
    const auto doc = engine::JsonRead::Parse(body, RECORD_DEPTH, why, 1, order);
    if (!doc) {
        engine::Log::Error("Leaderboard answer refused: " + why);
        return std::nullopt;
    }
    return DecodeRecords(*doc, order);
}

// Members that `order` does not name are taken after those it does, so an empty or partial `order`
// loses no record. The sequence matters later: Rank is stable, so equal scores stay as they are
// put here.
std::optional<std::vector<LeaderConfig>> GameFirebaseConfig::DecodeRecords(const nlohmann::json& doc,
                                                                           const std::vector<std::string>& order) {
    // An empty table: the database answers null.
    if (doc.is_null()) return std::vector<LeaderConfig>{};
    if (!doc.is_object() && !doc.is_array()) return std::nullopt;
    std::vector<LeaderConfig> records;
    std::size_t forged = 0;
    auto take = [&](const std::string& key, const nlohmann::json& entry) {
        // An array has null where an integer key holds no record; that is normal, so it is passed
        // over without a warning.
        if (entry.is_null()) return;
        if (!entry.is_object()) {
            engine::Log::Warn("Leaderboard answer: an entry is not a record; skipped");
            return;
        }
        // A record is the player's whose key it sits under, whatever its FbId says.
        LeaderConfig record = entry.get<LeaderConfig>();
        if (record.FbId != key) {
            ++forged;
            record.FbId = key;
        }
        records.push_back(std::move(record));
    };
    // The indexes of an array are the keys: [null, {...}] gives one record, whose FbId becomes
    // "1".
    if (doc.is_array()) {
        for (std::size_t i = 0; i < doc.size(); ++i) take(std::to_string(i), doc[i]);
    } else {
        // In the order of the answer; a name given twice counts once, with its last value.
        std::set<std::string_view> seen;
        for (const std::string& key : order) {
            auto it = doc.find(key);
            if (it != doc.end() && seen.insert(key).second) take(key, *it);
        }
        if (seen.size() != doc.size())  // no order known: the tree's own
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (!seen.count(it.key())) take(it.key(), *it);
    }
    if (forged)
        engine::Log::Warn("Leaderboard answer: " + std::to_string(forged) +
                          " records name another player than their key; each is taken as its key's");
    return records;
}

std::optional<LeaderConfig> GameFirebaseConfig::DecodeRecord(const std::string& body, const std::string& key) {
    std::string why;
    const auto doc = engine::JsonRead::Parse(body, RECORD_DEPTH, why);
    if (!doc) {
        engine::Log::Error("Own leaderboard record refused: " + why);
        return std::nullopt;
    }
    if (!doc->is_object()) return std::nullopt;
    LeaderConfig record = doc->get<LeaderConfig>();
    // A table entry with a foreign FbId is re-keyed and kept, but here the whole record is
    // refused, so its score cannot pass for the player's own.
    if (record.FbId != key) {
        engine::Log::Warn("Own leaderboard record ignored: it names another player than its key");
        return std::nullopt;
    }
    return record;
}

void GameFirebaseConfig::Rank(std::vector<LeaderConfig>& list) {
    // The comparison has to be a strict >, since a sort needs equal elements to compare false both
    // ways. Scores 5, 9, 5 become 9, 5, 5 with the two fives in their former order.
    std::stable_sort(list.begin(), list.end(), [](const LeaderConfig& a, const LeaderConfig& b) { return a.Score > b.Score; });
}

// Taking the larger score means an old stored record never lowers a newer one from the table. A
// new record goes in last, so it ranks below those with an equal score: with fifty held and the
// lowest at 10, an own score of 10 lands in place 51 and is dropped again. Removing one element is
// enough only for a list that came in with at most NUMBER_PLAYER records.
void GameFirebaseConfig::MergeOwn(std::vector<LeaderConfig>& ranking, const LeaderConfig& own) {
    auto it = std::find_if(ranking.begin(), ranking.end(), [&](const LeaderConfig& r) { return r.FbId == own.FbId; });
    if (it != ranking.end())
        it->Score = std::max(it->Score, own.Score);
    else
        ranking.push_back(own);
    Rank(ranking);
    if (ranking.size() > static_cast<std::size_t>(NUMBER_PLAYER)) ranking.pop_back();
}

std::optional<LeaderConfig> GameFirebaseConfig::OwnRecord() {
    const std::string key = PlayerAccount::Stored().Id();
    auto own = DataManager::GetMeLeader();
    if (!own || key.empty()) return std::nullopt;
    // Kept by an older game that took another player's record for its own: not this player's.
    if (own->FbId != key) {
        engine::Log::Warn("Stored own leaderboard record names another player; ignored");
        return std::nullopt;
    }
    return own;
}

int GameFirebaseConfig::PositionOf(const std::vector<LeaderConfig>& ranking, const std::string& key) {
    // Without this an empty key would match a record whose FbId is empty too.
    if (key.empty()) return 0;
    for (std::size_t i = 0; i < ranking.size(); ++i)
        if (ranking[i].FbId == key) return static_cast<int>(i) + 1;
    return 0;
}

bool GameFirebaseConfig::IsCountryCode(std::string_view code) {
    return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// Takes up to two characters after the first "_" or "-", and accepts them only where the locale
// ends or "." or "@" follows. "pt-BR.UTF-8" gives BR, as "." comes next; "zh_Hant_TW" is cut to
// "Ha", but the "n" after it shows a longer subtag, so the result is empty. A single letter, as in
// "es_E", fails the length check of IsCountryCode.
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

// With a ranking held, the callback runs before this returns, and the own record is merged into
// the held list itself, not into a copy. An empty table looks the same as one not yet fetched, so
// it is read again on each call.
void GameFirebaseConfig::GetRankByScore(RankCallback callback) {
    if (!_listRankByScore.empty()) {
        if (auto own = OwnRecord()) MergeOwn(_listRankByScore, *own);
        if (callback) callback(1, _listRankByScore);
        return;
    }
    // The client has a single address under construction, so the chain has to run through to Build
    // in one go. The database sorts Score ascending, which is why the last NUMBER_PLAYER entries
    // are the best ones.
    FirebaseManager::Instance().GetAllData(Table).OrderBy("Score").LimitToLast(NUMBER_PLAYER).Build(
        WhileAlive([this, callback](int status, const std::string& data) {
            ProcessRanking(status, data, callback);
        }),
        RANKING_ANSWER_BYTES);
}

void GameFirebaseConfig::RefreshRanking(RankCallback callback) {
    // Needed first, or GetRankByScore would answer from the held list and send no read.
    _listRankByScore.clear();
    GetRankByScore(std::move(callback));
}

// Ranking comes before the cut, so that the records cut off are the lowest. The offline copy is
// written here, before GetRankByScore merges the own record into the held list.
void GameFirebaseConfig::TakeRanking(std::vector<LeaderConfig> list) {
    Rank(list);
    // A server that sends more than the window asked for (a stream of the whole table) keeps the top.
    if (list.size() > static_cast<std::size_t>(NUMBER_PLAYER)) list.resize(NUMBER_PLAYER);
    _listRankByScore = std::move(list);
    DataManager::SetHighUser(JsonHelper::ToJson(_listRankByScore));
}

// A failed read falls back on the stored copy and still reports 1; status 0 means that there was
// no copy either, or that an answer came but could not be decoded.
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
    // An answer of null decodes to an empty list, not to nothing, so an empty table counts as a
    // success.
    auto decoded = DecodeAnswer(data);
    if (!decoded) {
        engine::Log::Error("Leaderboard answer is not a table of records");
        if (callback) callback(0, {});
        return;
    }
    TakeRanking(std::move(*decoded));
    if (callback) callback(1, _listRankByScore);
}

void GameFirebaseConfig::GetLeaderMe(const std::string& fbId, LeaderCallback callback) {
    FirebaseManager& client = FirebaseManager::Instance();
    // The player's own key, which only they may write: never a query on what a record says.
    if (!FirebaseManager::IsValidKey(fbId)) {
        engine::Log::Error("Own leaderboard record: the player id is not a valid key");
        // The refusal captures only the callback and not this object, so it does not depend on the
        // object still being there.
        engine().Post([callback] {
            if (callback) callback(0, std::nullopt);
        });
        return;
    }
    // The id is captured by value because the caller's string may be gone when the answer arrives.
    // A key with no record answers null, which DecodeRecord turns down, so the callback gets 0
    // just as for a failed read.
    client.GetAllData(Table + "/" + fbId)
        .Build(WhileAlive([callback, fbId](int status, const std::string& data) {
                   if (!callback) return;
                   if (status <= 0 || data.empty()) return callback(0, std::nullopt);
                   auto record = DecodeRecord(data, fbId);
                   if (!record) return callback(0, std::nullopt);
                   callback(1, std::move(record));
               }),
               RECORD_ANSWER_BYTES);
}

GameFirebaseConfig::EventKind GameFirebaseConfig::DecodeEvent(const std::string& type, const std::string& data,
                                                             StreamChange& change, std::string& why) {
    if (type == "keep-alive") return EventKind::Nothing;
    if (type == "cancel") {
        why = "the database no longer lets the table be read";
        return EventKind::End;
    }
    if (type == "auth_revoked") {
        why = "the database revoked the credential";
        return EventKind::End;
    }
    if (type != "put" && type != "patch") {
        why = "an event of unknown type";
        return EventKind::End;
    }
    // {"path":..., "data":...} around the table, its records, and theirs members.
    auto doc = engine::JsonRead::Parse(data, RECORD_DEPTH + 2, why, 2, change.order);
    if (!doc) {
        why = "a " + type + " event that is not JSON (" + why + ")";
        return EventKind::End;
    }
    // The order of the tests matters: indexing a value that is no object throws, and contains() is
    // false for one, so "path" is looked up only once it is known to exist.
    if (!doc->is_object() || !doc->contains("path") || !(*doc)["path"].is_string() || !doc->contains("data")) {
        why = "a " + type + " event without a path and data";
        return EventKind::End;
    }
    change.path = (*doc)["path"].get<std::string>();
    change.data = std::move((*doc)["data"]);
    // A patch lists the children to change, so it has to be an object; a put may carry anything,
    // null included when a node is removed.
    if (type == "patch" && !change.data.is_object()) {
        why = "a patch event whose data is no object";
        return EventKind::End;
    }
    return EventKind::Change;
}

void GameFirebaseConfig::ListenRanking(RankCallback changed) {
    StopListening();
    // Set only after StopListening, which clears the listener.
    listener = std::move(changed);
    streamOpened = false;
    FirebaseManager& client = FirebaseManager::Instance();
    client.GetAllData(Table).OrderBy("Score").LimitToLast(NUMBER_PLAYER);
    // The stream is closed when this goes (OnDestroy), so its events never outlive it.
    streamId = client.Listen([this](const std::string& type, const std::string& data) { return OnStreamEvent(type, data); },
        WhileAlive([this](bool opened, const std::string& why) {
            // Zero means the stream was already given up, so its end must not start a read.
            if (!streamId) return;
            streamId = 0;
            engine::Log::Info(std::string(opened ? "Leaderboard stream ended (" : "Leaderboard cannot stream (") +
                              why + "); reading it once instead");
            ReadForListener();
        }));
}

void GameFirebaseConfig::StopListening() {
    // At the end of the run the client may go first, and its streams with it.
    if (streamId && FirebaseManager::Exists()) FirebaseManager::Instance().StopListening(streamId);
    // Clearing the id and the listener also silences what is still under way: a late end returns
    // early, and a read's answer finds nobody to tell.
    streamId = 0;
    listener = nullptr;
    reading = readAgain = false;
}

// Returning false closes the stream, whose end callback then makes the one fallback read.
bool GameFirebaseConfig::OnStreamEvent(const std::string& type, const std::string& data) {
    StreamChange change;
    std::string why;
    switch (DecodeEvent(type, data, change, why)) {
        case EventKind::Nothing:
            return true;
        case EventKind::End:
            engine::Log::Warn("Leaderboard stream: " + why + "; closing it");
            return false;
        case EventKind::Change:
            break;
    }
    // The first put is the window itself: taken as a read's answer would be.
    if (!streamOpened && type == "put" && change.path == "/") {
        streamOpened = true;
        auto records = DecodeRecords(change.data, change.order);
        if (!records) {
            engine::Log::Warn("Leaderboard stream: its window is not a table of records; closing it");
            return false;
        }
        TakeRanking(std::move(*records));
        // Goes through GetRankByScore so that the own record is merged in; if the window was
        // empty, that call sends a read instead.
        if (listener) GetRankByScore(listener);
        return true;
    }
    // A change of any record can move others in or out of the fifty: the window is read anew.
    streamOpened = true;
    ReadForListener();
    return true;
}

// Folds changes together: three events during one read set readAgain three times but lead to a
// single further read, which is enough because it starts after the last of them.
void GameFirebaseConfig::ReadForListener() {
    if (!listener) return;
    if (reading) {
        readAgain = true;
        return;
    }
    reading = true;
    RefreshRanking(WhileAlive([this](int status, std::vector<LeaderConfig> list) {
        // Cleared before the follow-up below, which would otherwise only set readAgain again and
        // never read.
        reading = false;
        if (listener) listener(status, list);
        if (readAgain) {
            readAgain = false;
            ReadForListener();
        }
    }));
}

void GameFirebaseConfig::SaveScore(const LeaderConfig& record, WriteCallback callback) {
    const PlayerAccount account = PlayerAccount::Stored();
    // The callback is not called in this case, so a caller must not wait for it.
    if (!account.SignedIn()) return;
    FirebaseManager& client = FirebaseManager::Instance();
    // The token is kept in the shared client, so it is set anew before each write to match the
    // account whose id is the key.
    client.SetAuthToken(account.Token());
    client.SaveData(record, Table, account.Id(), WhileAlive([callback](int status) {
                        if (callback) callback(status);
                    }));
}

// The callback is passed on without WhileAlive, so whatever it captures has to outlive the read by
// the caller's own care.
void GameFirebaseConfig::GetConfigGame(FirebaseManager::ReadCallback callback) {
    FirebaseManager::Instance().GetAllData("Config").Build(std::move(callback), CONFIG_ANSWER_BYTES);
}

}  // namespace VantroGame
