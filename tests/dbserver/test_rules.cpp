// Rules: who may read and write, signed tokens, the owner's secret, and the game's own rules file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DbTestSupport.h"
#include "dbserver/Messages.h"
#include "dbserver/Rules.h"
#include "dbserver/Tokens.h"

using namespace dbtest;
using nlohmann::json;
namespace msg = dbserver::msg;

namespace {

std::string GameRules() {
    std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/rules.json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr const char* SECRET = "owner-secret-for-tests";

class GameRulesServer : public ::testing::Test {
  protected:
    void SetUp() override {
        dbserver::ServerOptions options;
        options.secret = SECRET;
        server = StartServer(dir, GameRules(), options);
        ASSERT_TRUE(server);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }
    std::string As(const std::string& uid) { return "auth=" + server->IssueToken(uid); }

    TempDir dir;
    std::unique_ptr<dbserver::Server> server;
    std::unique_ptr<httplib::Client> client;
};

}  // namespace

TEST_F(GameRulesServer, PlayersWriteOnlyTheirOwnRecordAndTheOwnerTheConfiguration) {
    const std::string record = R"({"CountryCode":"US","FbId":"42","Score":10,"UserName":"Ann"})";
    const std::string owner = std::string("auth=") + SECRET;
    struct Case {
        const char* method;
        std::string url;
        std::string body;
        int status;
    };
    const std::vector<Case> cases = {
        {"PUT", "/Config.json", R"({"version":1})", 401},
        {"PUT", "/Config.json?" + As("42"), R"({"version":1})", 401},
        {"PUT", "/Config.json?" + owner, R"({"version":1})", 200},
        {"GET", "/Config.json", "", 200},
        {"PUT", "/Leaderboard/42.json", record, 401},
        {"PUT", "/Leaderboard/42.json?" + As("43"), record, 401},
        {"PUT", "/Leaderboard/42.json?" + As("42"), record, 200},
        {"PUT", "/Leaderboard/42.json?auth=42.forged", record, 401},
        {"PUT", "/Leaderboard/42.json?access_token=" + server->IssueToken("42"), record, 200},
        {"PUT", "/Leaderboard/43.json?" + As("43"), R"({"FbId":"43","Score":5})", 200},
        {"PATCH", "/Leaderboard/42.json?" + As("42"), R"({"Score":50})", 200},
        {"PATCH", "/Leaderboard.json?" + As("42"), R"({"42/Score":60})", 200},
        {"PATCH", "/Leaderboard.json?" + As("42"), R"({"42/Score":1,"43/Score":0})", 401},
        {"DELETE", "/Leaderboard/43.json?" + As("42"), "", 401},
        {"PUT", "/Leaderboard.json?" + As("42"), "{}", 401},
        {"POST", "/Leaderboard.json?" + As("42"), "{}", 401},
        {"GET", "/Leaderboard.json?orderBy=%22Score%22&limitToLast=50", "", 200},
        {"GET", "/Leaderboard.json?orderBy=%22FbId%22&equalTo=%2242%22", "", 200},
        {"GET", "/.json", "", 401},
        {"GET", "/Other.json", "", 401},
        {"PUT", "/Other.json?" + As("42"), "1", 401},
        {"GET", "/.json?" + owner, "", 200},
    };
    for (const auto& c : cases) {
        Answer a = Call(*client, c.method, c.url, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.url << " " << a.body;
        if (c.status == 401 && c.url.find("forged") == std::string::npos) {
            EXPECT_EQ(a.body, ErrorText(msg::PERMISSION_DENIED)) << c.url;
        }
    }
    EXPECT_EQ(Call(*client, "GET", "/Leaderboard/42.json?auth=42.forged").body,
              ErrorText(msg::BAD_AUTH));
    EXPECT_EQ(json::parse(Call(*client, "GET", "/Leaderboard/42/Score.json").body), 60);
    EXPECT_EQ(json::parse(Call(*client, "GET", "/Leaderboard/43/Score.json").body), 5);
}

TEST(Tokens, SignedByTheKeyAndNamingAValidKeyOnly) {
    dbserver::Tokens tokens("key"), other("other key"), none("");
    std::string t = tokens.Issue("player-1");
    EXPECT_EQ(tokens.Verify(t), "player-1");
    EXPECT_EQ(other.Verify(t), std::nullopt);
    EXPECT_EQ(tokens.Verify("player-2" + t.substr(t.find('.'))), std::nullopt);
    EXPECT_EQ(tokens.Verify(t.substr(0, t.size() - 1)), std::nullopt);
    EXPECT_EQ(tokens.Verify(""), std::nullopt);
    EXPECT_EQ(tokens.Issue("../Config"), "");
    EXPECT_EQ(tokens.Issue(""), "");
    EXPECT_EQ(none.Issue("player-1"), "");
    EXPECT_EQ(none.Verify(t), std::nullopt);
}

TEST(Rules, ParsesTheHostedFormAndRefusesWhatItCannotEnforce) {
    std::string error;
    auto rules = dbserver::Rules::Parse(R"J({
      // comments are allowed, as in the hosted console
      "rules": {
        "open": {".read": "true", ".write": true},
        "users": {"$uid": {".read": "auth != null", ".write": "$uid === auth.uid || false",
                           "public": {".read": true}, ".validate": "newData.exists()"}},
        "T": {".indexOn": "Score", "$any": {".indexOn": ["a", "b/c"]}}
      }})J",
                                        error);
    ASSERT_TRUE(rules) << error;
    dbserver::Auth nobody, ann{false, "ann"}, owner{true, std::nullopt};
    EXPECT_TRUE(rules->CanRead({"open", "x"}, nobody));
    EXPECT_FALSE(rules->CanRead({}, nobody));
    EXPECT_TRUE(rules->CanRead({}, owner));
    EXPECT_FALSE(rules->CanRead({"users", "bo"}, nobody));
    EXPECT_TRUE(rules->CanRead({"users", "bo"}, ann));
    EXPECT_TRUE(rules->CanRead({"users", "bo", "public", "x"}, nobody));
    EXPECT_TRUE(rules->CanWrite({"users", "ann", "deep"}, ann));
    EXPECT_FALSE(rules->CanWrite({"users", "bo"}, ann));
    EXPECT_FALSE(rules->CanWrite({"users"}, ann));
    EXPECT_TRUE(rules->HasIndex({"T"}, "Score"));
    EXPECT_TRUE(rules->HasIndex({"T", "row"}, "b/c"));
    EXPECT_FALSE(rules->HasIndex({"T"}, "a"));
    EXPECT_FALSE(rules->HasIndex({"users"}, "Score"));

    std::string deep = R"({"rules":)";
    for (int i = 0; i < 100000; ++i) deep += R"({"a":)";
    deep += "{}" + std::string(100001, '}');
    const std::vector<std::string> unusable = {deep,
                                               R"({"rules":{".read":"newData.val() > 1"}})",
                                               R"({"rules":{".write":5}})",
                                               R"({"rules":{".indexOn":[1]}})",
                                               R"({"rules":{".unknown":true}})",
                                               R"({"rules":{"$a":{},"$b":{}}})",
                                               R"({"rules":[]})",
                                               R"({"other":{}})",
                                               "not json"};
    for (const auto& bad : unusable) {
        std::string why;
        EXPECT_FALSE(dbserver::Rules::Parse(bad, why)) << bad.substr(0, 80);
        EXPECT_FALSE(why.empty()) << bad.substr(0, 80);
    }
}
