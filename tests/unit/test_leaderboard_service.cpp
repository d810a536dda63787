// The high-score table: decoding answers, the stable ranking, the merge of the own record, and the
// offline copy, through a local database peer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <climits>
#include <optional>

#include "core/DataManager.h"
#include "core/PlayerAccount.h"
#include "core/JsonHelper.h"
#include "core/VantroExecute.h"
#include "online/GameFirebaseConfig.h"
#include "unit/HttpTestPeer.h"
#include "unit/TestWorld.h"

using VantroGame::FirebaseManager;
using VantroGame::GameFirebaseConfig;

namespace {

// The id is passed without a move because the next argument reads it too, and the order in which
// arguments are evaluated is unspecified. The score is set afterwards, since Create starts it at
// 0.
LeaderConfig Rec(std::string id, int score, std::string country = "US") {
    LeaderConfig r = LeaderConfig::Create(id, "P" + id, std::move(country));
    r.Score = score;
    return r;
}

// Keeps the list's order, so one comparison of ids checks both who is in a list and where each
// stands.
std::vector<std::string> Ids(const std::vector<LeaderConfig>& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.FbId);
    return out;
}

TEST(LeaderRecord, CreateDefaultsTheCountry) {
    EXPECT_EQ(LeaderConfig::Create("1", "A", "").CountryCode, "US");
    EXPECT_EQ(LeaderConfig::Create("1", "A", "FR").CountryCode, "FR");
    EXPECT_EQ(LeaderConfig::Create("1", "A", "FR").Score, 0);
}

TEST(LeaderRecord, CountryFromTheLocale) {
    const std::pair<const char*, const char*> rows[] = {
        {"es_ES", "ES"}, {"pt-br", "BR"}, {"en_GB.UTF-8", "GB"}, {"sr_RS@latin", "RS"}, {"fr", ""}, {"", ""},
        {"es_419", ""}, {"de_DEU", ""}, {"x_\xc3\xa9", ""}, {"../", ""}, {"a_1Z", ""},
    };
    // The two letters after "_" or "-" are raised to upper case, and an encoding or modifier
    // suffix is dropped: "sr_RS@latin" gives "RS". A region of three characters, such as "419" or
    // "DEU", gives an empty country rather than its first two letters.
    for (const auto& [locale, country] : rows) EXPECT_EQ(GameFirebaseConfig::CountryOfLocale(locale), country) << locale;
    for (const char* bad : {"us", "USA", "U", "../", "U$", ""}) EXPECT_FALSE(GameFirebaseConfig::IsCountryCode(bad)) << bad;
    EXPECT_TRUE(GameFirebaseConfig::IsCountryCode("US"));
}

// One record whose name is `depth` arrays deep: 100,000 levels once ended the game in the copy
// of the decoded answer.
std::string DeepRecord(int depth) {
    // The two enclosing objects count as levels too, so depth 6 nests eight deep and depth 7 nests
    // nine. The brackets balance, which leaves the nesting as the only ground for refusal. The
    // opening up to the record is five characters long; a later test cuts those and the last brace
    // away to get the bare record.
    return R"({"a":{"FbId":"a","Score":1,"UserName":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST(LeaderRecord, DecodingNeverThrows) {
    LogCapture log;
    std::string fifty = "{";
    for (int i = 0; i < 50; ++i)
        fifty += (i ? "," : "") + ("\"p" + std::to_string(i) + "\":{\"FbId\":\"p" + std::to_string(i) + "\",\"Score\":" + std::to_string(i) + "}");
    fifty += "}";
    struct Row {
        std::string body;
        // False stands for an answer that yields no list at all. An empty table is different: it
        // decodes, to a list without records.
        bool decodes;
        // In the order of the answer, not ranked: the first row expects "z" with 10 before "y"
        // with 30.
        std::vector<std::string> ids;
        // A score that is text, negative or beyond the range of int is expected as 0, while its
        // record stays in the list. 2147483648 is one more than INT_MAX and so already reads as 0.
        std::vector<int> scores;
    } rows[] = {
        {R"({"z":{"FbId":"z","Score":10},"y":{"FbId":"y","Score":30}})", true, {"z", "y"}, {10, 30}},
        {R"([null,{"FbId":"1","Score":5},null,{"FbId":"3","Score":7}])", true, {"1", "3"}, {5, 7}},
        {R"({"a":{"FbId":"a","Score":"abc"}})", true, {"a"}, {0}},
        {R"({"a":{"FbId":"a","Score":1.5e12},"b":{"FbId":"b","Score":-3.7},"c":{"FbId":"c","Score":-9999999999}})", true,
         {"a", "b", "c"}, {0, 0, 0}},  // no real score: read as none, never ranked on top
        {R"({"a":{"FbId":7,"Score":1,"UserName":[1]},"b":5,"c":"text","d":null})", true, {"a"}, {1}},
        {R"({})", true, {}, {}},
        {"null", true, {}, {}},  // an empty table
        // The key names the record's player, whatever its FbId claims.
        {R"({"evil":{"FbId":"victim","Score":999999999},"victim":{"FbId":"victim","Score":5}})", true,
         {"evil", "victim"}, {999999999, 5}},
        {R"({"a":{"FbId":"a","Score":2147483648},"b":{"FbId":"b","Score":1e400},"c":{"FbId":"c","Score":18446744073709551616}})",
         false, {}, {}},  // 1e400 is no JSON number the parser takes: the whole answer goes
        {R"({"a":{"FbId":"a","Score":2147483648},"c":{"FbId":"c","Score":18446744073709551616}})", true, {"a", "c"},
         {0, 0}},
        {R"({"a":[{"FbId":"a","Score":3}],"b":{"FbId":"b","Score":{"n":4}}})", true, {"b"}, {0}},
        {DeepRecord(6), true, {"a"}, {1}},       // eight levels: within the margin
        {DeepRecord(7), false, {}, {}},          // past it: refused, not walked
        {DeepRecord(100000), false, {}, {}},
        {std::string(100000, '['), false, {}, {}},
        {fifty, true, {}, {}},
        {"5", false, {}, {}},
        {"\"text\"", false, {}, {}},
        {"{garbage", false, {}, {}},
        {"", false, {}, {}},
        {"{\"a\":{\"FbId\":\"\xff\"}}", false, {}, {}},
    };
    for (const Row& row : rows) {
        // Shortened because the deepest bodies run to some 200,000 characters, which would bury a
        // failure message.
        SCOPED_TRACE(row.body.substr(0, 120));
        const auto got = GameFirebaseConfig::DecodeAnswer(row.body);
        ASSERT_EQ(got.has_value(), row.decodes);
        if (!got) continue;
        // For the fifty generated records only the count is compared; the row leaves its ids and
        // scores empty.
        if (row.body == fifty) {
            EXPECT_EQ(got->size(), 50u);
            continue;
        }
        EXPECT_EQ(Ids(*got), row.ids);
        std::vector<int> scores;
        for (const auto& r : *got) scores.push_back(r.Score);
        EXPECT_EQ(scores, row.scores);
    }
    // A score replaced by 0 must leave a trace in the log, or a damaged record would look like a
    // player who has not scored.
    EXPECT_TRUE(log.Contains("\"Score\" is not usable"));
}

TEST(LeaderRanking, StableByScore) {
    // Three records share 30. They must come out as b, c, e, the order they went in, which a sort
    // that is not stable could shuffle.
    std::vector<LeaderConfig> list = {Rec("a", 10), Rec("b", 30), Rec("c", 30), Rec("d", 20), Rec("e", 30)};
    GameFirebaseConfig::Rank(list);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"b", "c", "e", "d", "a"}));
}

TEST(LeaderRanking, MergeOfTheOwnRecord) {
    auto fifty = [] {
        std::vector<LeaderConfig> list;
        // Steps of ten leave gaps to aim at: p29 has 710 and p30 has 700, so 705 enters at index
        // 30. p10 has 900 at index 10, so a newcomer with 900 lands at 11.
        for (int i = 0; i < 50; ++i) list.push_back(Rec("p" + std::to_string(i), 1000 - i * 10));  // 1000 .. 510
        return list;
    };
    struct Row {
        std::string name;
        LeaderConfig own;
        std::size_t size;
        int at;         // where the own id ends, -1 when it fell off
        int score;      // its score there
    } rows[] = {
        {"new and high: joins, lowest drops", Rec("me", 705), 50, 30, 705},
        {"new and lowest: drops at once", Rec("me", 100), 50, -1, 0},
        {"held lower online: lifted", Rec("p49", 2000), 50, 0, 2000},
        {"held higher online: kept", Rec("p0", 5), 50, 0, 1000},
        {"tie with a held score: after it", Rec("me", 900), 50, 11, 900},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row, because MergeOwn changes the list in place.
        auto list = fifty();
        // An id already in the list must not appear twice: its record keeps the higher of the two
        // scores, so p49 rises from 510 to 2000 while p0 stays at 1000 when offered 5. The size
        // stays 50 in every row.
        GameFirebaseConfig::MergeOwn(list, row.own);
        EXPECT_EQ(list.size(), row.size);
        const auto ids = Ids(list);
        const auto it = std::find(ids.begin(), ids.end(), row.own.FbId);
        if (row.at < 0) {
            EXPECT_EQ(it, ids.end());
        } else {
            // Stops here when the id is missing, since the distance to the end would otherwise be
            // compared as if it were a position.
            ASSERT_NE(it, ids.end());
            EXPECT_EQ(it - ids.begin(), row.at);
            EXPECT_EQ(list[row.at].Score, row.score);
        }
    }
    // Below fifty records nothing has to drop, so even the lowest score joins, at the end.
    std::vector<LeaderConfig> small = {Rec("a", 5)};
    GameFirebaseConfig::MergeOwn(small, Rec("me", 1));
    EXPECT_EQ(Ids(small), (std::vector<std::string>{"a", "me"}));
}

// Members are built in the order of declaration and destroyed in reverse. The peer must come
// first, as the constructor body needs its address and the world's objects may still talk to it;
// the world must precede the service reference, which it creates.
struct ServiceFixture : ::testing::Test {
    HttpTestPeer peer;
    TestWorld world;
    LogCapture log;
    GameFirebaseConfig& service = world.Make<GameFirebaseConfig>();

    ServiceFixture() {
        world.Make<VantroGame::VantroExecute>();
        world.Make<FirebaseManager>().FirebaseUrl = peer.Url();
        // Kept short so that the rows where the peer holds its answer back fail within 400 ms
        // instead of stalling the run.
        FirebaseManager::Instance().totalTimeoutMs = 400;
    }
    void Answer(const std::string& path, int status, std::string body) {
        // Status and body are captured by value, because the handler runs when a request arrives,
        // after this call has returned.
        peer.Override(path, [status, body](auto&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    // Turns the callback into a return value by running frames until it has been called. A status
    // of -1 means that it never was, which keeps a lost callback apart from the service's own 0
    // and 1.
    std::pair<int, std::vector<LeaderConfig>> Ranking() {
        std::optional<std::pair<int, std::vector<LeaderConfig>>> got;
        service.GetRankByScore([&](int s, std::vector<LeaderConfig> l) { got.emplace(s, std::move(l)); });
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        return got.value_or(std::make_pair(-1, std::vector<LeaderConfig>{}));
    }
    // Works as Ranking does, for a single record; an empty optional with status 0 is the service's
    // answer that there is none to use.
    std::pair<int, std::optional<LeaderConfig>> Me(const std::string& id) {
        std::optional<std::pair<int, std::optional<LeaderConfig>>> got;
        service.GetLeaderMe(id, [&](int s, std::optional<LeaderConfig> r) { got.emplace(s, std::move(r)); });
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        return got.value_or(std::make_pair(-1, std::nullopt));
    }
};

TEST_F(ServiceFixture, RankingFromTheAnswerIsStoredAndKept) {
    Answer("/Leaderboard.json", 200,
           R"({"z":{"CountryCode":"FR","FbId":"z","Score":10,"UserName":"Zed"},"y":{"FbId":"y","Score":30},"x":{"FbId":"x","Score":30}})");
    auto [status, list] = Ranking();
    EXPECT_EQ(status, 1);
    // y and x tie at 30 and keep the order of the answer, so y leads although x sorts first by
    // key.
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"y", "x", "z"}));
    const auto seen = peer.Requests().back();
    // The quotes belong to the value: the database's REST interface takes orderBy as a JSON
    // string. It sorts ascending, so the highest scores are the last ones, hence limitToLast.
    EXPECT_EQ(seen.params.at("orderBy"), "\"Score\"");
    EXPECT_EQ(seen.params.at("limitToLast"), "50");
    // The copy is stored after ranking, so it can be shown offline in the same order.
    EXPECT_EQ(Ids(JsonHelper::FromJson<LeaderConfig>(DataManager::GetHighUser())), Ids(list));
    EXPECT_EQ(nlohmann::json::parse(DataManager::GetHighUser())["Items"][2]["UserName"], "Zed");

    // Held now: the next request asks nothing and merges the own record.
    PlayerAccount::SignIn("x", "token-x");
    // x is held with 30 in second place. The own record of 50 belongs to the player just signed
    // in, so it replaces that score and moves x to the top.
    DataManager::SetMeLeader(Rec("x", 50));
    auto [again, merged] = Ranking();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(Ids(merged), (std::vector<std::string>{"x", "y", "z"}));
    // Still the single request of the first ranking: the second one came from the held list.
    EXPECT_EQ(peer.Requests().size(), 1u);
}

TEST_F(ServiceFixture, FailuresAndTheOfflineCopy) {
    const std::string stored = JsonHelper::ToJson(std::vector<LeaderConfig>{Rec("s1", 9), Rec("s2", 4)});
    struct Row {
        std::string name;
        // A value of -1 means that the peer does not answer in time.
        int httpStatus;
        std::string body;
        bool withCopy;
        // What the callback reports, not the HTTP status. Delivering the stored copy counts as 1.
        // The copy stands in when no usable body came: an error status, an empty body, one over
        // the cap or a timeout. A body that arrived but does not decode gives 0 even with a copy
        // at hand. DeepRecord(100000) exceeds 200,000 bytes and falls under the cap's rule, while
        // DeepRecord(20000), near 40,000, gets as far as the decoder.
        int status;
        std::vector<std::string> ids;
    } rows[] = {
        {"server error, no copy", 500, RtdbError("Internal error"), false, 0, {}},
        {"server error, copy", 500, RtdbError("Internal error"), true, 1, {"s1", "s2"}},
        {"denied, copy", 401, RtdbError("Permission denied"), true, 1, {"s1", "s2"}},
        {"empty body, copy", 200, "", true, 1, {"s1", "s2"}},
        {"null answer: an empty table", 200, "null", true, 1, {}},
        {"deep answer, copy", 200, DeepRecord(100000), true, 1, {"s1", "s2"}},  // over the cap: the copy
        {"deep but small", 200, DeepRecord(20000), true, 0, {}},       // refused by depth, no copy
        {"garbage answer", 200, "<html>", true, 0, {}},
        {"timed out, copy", -1, "", true, 1, {"s1", "s2"}},
        {"timed out, no copy", -1, "", false, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A list left from the previous row would be returned without a request, and this row's
        // answer would go untested.
        service._listRankByScore.clear();
        // Set for every row, since a ranking that succeeds stores its own list in the same place.
        DataManager::SetHighUser(row.withCopy ? stored : "");
        // The handler blocks in Hold beyond the 400 ms limit, so the request times out before any
        // content is set.
        if (row.httpStatus < 0)
            peer.Override("/Leaderboard.json", [&](auto&, httplib::Response& res) { peer.Hold(); res.set_content("{}", "application/json"); });
        else
            Answer("/Leaderboard.json", row.httpStatus, row.body);
        auto [status, list] = Ranking();
        // Lets a held handler finish, so that it does not linger into the next row.
        peer.Release();
        EXPECT_EQ(status, row.status);
        EXPECT_EQ(Ids(list), row.ids);
        // Whatever was delivered is also what the service now holds, the offline copy included;
        // after a failure it holds nothing.
        EXPECT_EQ(Ids(service._listRankByScore), row.ids);
    }
}

TEST_F(ServiceFixture, TheRankingAnswerIsCappedNearFiftyRecords) {
    const std::string stored = JsonHelper::ToJson(std::vector<LeaderConfig>{Rec("s1", 9)});
    DataManager::SetHighUser(stored);
    // A server that sends more than the fifty asked for, or a few huge ones.
    nlohmann::json big = nlohmann::json::object();
    for (int i = 0; i < 2000; ++i) big["p" + std::to_string(i)] = {{"FbId", "p" + std::to_string(i)}, {"Score", i}};
    // Guards the test itself: with a body under the cap, the offline copy would not be due.
    ASSERT_GT(big.dump().size(), GameFirebaseConfig::RANKING_ANSWER_BYTES);
    Answer("/Leaderboard.json", 200, big.dump());
    service._listRankByScore.clear();
    FirebaseManager::Instance().OrderBy("Score");  // the cap is the read's own, not the last one built
    auto [status, list] = Ranking();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"s1"}));  // the offline copy
    EXPECT_TRUE(log.Contains("larger than the limit of 65536 bytes"));

    // Fifty records of the longest name a player may take still fit.
    nlohmann::json fifty = nlohmann::json::object();
    for (int i = 0; i < 50; ++i) {
        // Counting from 1000 keeps the suffix at four digits, so each id is exactly 64 characters
        // long.
        const std::string id = std::string(60, 'a') + std::to_string(1000 + i);
        // The control character is written in JSON as a six-byte escape, so a name of 128 of them
        // takes 768 bytes. With the id appearing twice, a record comes to roughly 960 bytes and
        // fifty to about 48,000, below the limit of 65,536.
        fifty[id] = {{"CountryCode", "JP"}, {"FbId", id}, {"Score", 999999999 - i}, {"UserName", std::string(32 * 4, '\x01')}};
    }
    ASSERT_LT(fifty.dump().size(), GameFirebaseConfig::RANKING_ANSWER_BYTES);
    // Removing the override makes the peer answer from its own table, which the next line fills.
    peer.Override("/Leaderboard.json", nullptr);
    peer.Put("Leaderboard", fifty);
    // The offline copy delivered above is held by now and would be returned again without a
    // request.
    service._listRankByScore.clear();
    auto [again, full] = Ranking();
    EXPECT_EQ(again, 1);
    EXPECT_EQ(full.size(), 50u);
}

TEST_F(ServiceFixture, TheOwnRecordIsReadByItsKeyAndMustNameItsPlayer) {
    struct Row {
        std::string name;
        std::string id;
        std::string answer;  // at Leaderboard/<id>.json
        int status;
        int score;
    } rows[] = {
        {"its own record", "7", R"({"CountryCode":"DE","FbId":"7","Score":77,"UserName":"Sev"})", 1, 77},
        {"none yet", "7", "null", 0, 0},
        {"another player's id in it", "7", R"({"FbId":"8","Score":999999999})", 0, 0},
        {"no id in it", "7", R"({"Score":999999999})", 0, 0},
        {"nested past the margin", "7", DeepRecord(100000).substr(5, DeepRecord(100000).size() - 6), 0, 0},
        {"an array", "7", R"([{"FbId":"7","Score":1}])", 0, 0},
        {"garbage", "7", "<html>", 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Answer("/Leaderboard/" + row.id + ".json", 200, row.answer);
        auto [status, me] = Me(row.id);
        EXPECT_EQ(status, row.status);
        // A record is handed over exactly when the status is 1, so a refused one cannot leak out
        // beside a 0.
        EXPECT_EQ(me.has_value(), row.status == 1);
        if (me) {
            EXPECT_EQ(me->Score, row.score);
        }
        const auto seen = peer.Requests().back();
        EXPECT_EQ(seen.path, "/Leaderboard/" + row.id + ".json");
        EXPECT_TRUE(seen.params.empty()) << "a read by key, never a query";
    }
    // An attacker's record elsewhere in the table, naming this player, is never read as theirs.
    peer.Put("Leaderboard", {{"evil", {{"FbId", "7"}, {"Score", 999999999}}}});
    // Without the override the peer looks in its table, where nothing is stored under the key 7.
    peer.Override("/Leaderboard/7.json", nullptr);
    EXPECT_EQ(Me("7").first, 0);
    // An id that is no key is not asked for at all.
    const std::size_t before = peer.Requests().size();
    // These ids are empty or contain characters that a database key may not have. The callback
    // still has to come, with 0, as Me waits for it.
    for (const char* bad : {"", "a/b", "..", "x.y", "a[0]"}) EXPECT_EQ(Me(bad).first, 0) << bad;
    EXPECT_EQ(peer.Requests().size(), before);
    // Any other key goes encoded into the path, and can add no query.
    EXPECT_EQ(Me("7\"&orderBy=\"Score").first, 0);
    // The peer reports the path decoded. Had the "&" and "=" been sent as they are in a query,
    // they would show up among the parameters instead.
    EXPECT_EQ(peer.Requests().back().path, "/Leaderboard/7\"&orderBy=\"Score.json");
    EXPECT_TRUE(peer.Requests().back().params.empty());
}

TEST_F(ServiceFixture, AStoredOwnRecordOfAnotherPlayerIsNotMerged) {
    Answer("/Leaderboard.json", 200, R"({"a":{"FbId":"a","Score":10}})");
    // Fills the held list while nobody is signed in, so the second ranking tests the merge alone.
    Ranking();
    PlayerAccount::SignIn("victim", "token-victim");
    DataManager::SetMeLeader(Rec("evil", 999999999));  // kept by an older game
    auto [status, list] = Ranking();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Ids(list), (std::vector<std::string>{"a"}));
    // The stored record names "evil" while "victim" is signed in, so it does not count as an own
    // record, and its huge score stays out of the list.
    EXPECT_FALSE(GameFirebaseConfig::OwnRecord());
    // Positions count from 1, which leaves 0 free for an id that is absent or empty.
    EXPECT_EQ(GameFirebaseConfig::PositionOf(list, "a"), 1);
    EXPECT_EQ(GameFirebaseConfig::PositionOf(list, "victim"), 0);
    EXPECT_EQ(GameFirebaseConfig::PositionOf(list, ""), 0);
}

TEST_F(ServiceFixture, SaveScoreWritesUnderTheStoredIdWithItsToken) {
    int calls = 0;
    // With nobody signed in the save is dropped silently: no request, and no callback either, so a
    // caller must not wait for one. The thirty frames give a late call time to show.
    service.SaveScore(Rec("99", 5), [&](int) { ++calls; });
    world.Frames(30);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(peer.Requests().empty());

    PlayerAccount::SignIn("42", "secret-token");
    std::optional<int> got;
    // The record says 99, but the write goes to 42, the signed-in id; the id in the record does
    // not choose the path.
    service.SaveScore(Rec("99", 1234), [&](int s) { got = s; });
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
    EXPECT_EQ(*got, 1);
    const auto seen = peer.Requests().back();
    EXPECT_EQ(seen.path, "/Leaderboard/42.json");
    EXPECT_EQ(seen.params.at("auth"), "secret-token");
    EXPECT_EQ(peer.Get("Leaderboard/42")["Score"], 1234);
    // The token travels as a request parameter, so a log line that printed the full address would
    // expose it.
    for (const auto& line : log.lines) EXPECT_EQ(line.find("secret-token"), std::string::npos) << line;
}

TEST_F(ServiceFixture, ConfigurationDocumentIsReadAsText) {
    peer.Put("Config", {{"Nimbo_Ads", 3}});
    std::optional<std::pair<int, std::string>> got;
    service.GetConfigGame([&](int s, std::string d) { got.emplace(s, d); });
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
    EXPECT_EQ(got->first, 1);
    // The callback gets the body as text, not a parsed document, so the comparison is exact down
    // to the missing spaces.
    EXPECT_EQ(got->second, R"({"Nimbo_Ads":3})");
    EXPECT_EQ(peer.Requests().back().path, "/Config.json");
}

}  // namespace
