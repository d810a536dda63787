// Queries over HTTP: the published order, bounds, limits, and every query error.
#include <gtest/gtest.h>

#include "DbTestSupport.h"
#include "dbserver/Messages.h"

using namespace dbtest;
using nlohmann::json;
namespace msg = dbserver::msg;

namespace {

// Only T, V and Leaderboard declare indexes, and T has one on the nested path n/x. K declares
// none, yet can still be ordered by key.
constexpr const char* RULES = R"({"rules":{".read":true,".write":true,
  "T":{".indexOn":["Score","n/x"]}, "V":{".indexOn":".value"},
  "Leaderboard":{".indexOn":["Score","FbId"]}}})";

// Children of /T, one per kind of value, listed here in the order orderBy "Score" puts them.
constexpr const char* T_DATA = R"({
  "e":{"Other":1}, "d":{"Score":false}, "c":{"Score":true}, "h":{"Score":-5},
  "a":{"Score":10}, "i":{"Score":10}, "b":{"Score":"10"}, "j":{"Score":"abc"},
  "g":{"Score":{"x":1}}, "k":{"Score":{"a":0}}})";
// Child e has no Score, so it reads as null and leads. Equal values fall back on the key: a before
// i at 10, and g before k because objects tie whatever they contain.
const std::vector<std::string> T_ORDER = {"e", "d", "c", "h", "a", "i", "b", "j", "g", "k"};

// Keys of /K in "$key" order: 32-bit integers numerically, then the rest by their bytes.
const std::vector<std::string> K_ORDER = {"-2147483648", "-3", "0",  "9",          "10",
                                          "2147483647",  "-0", "01", "2147483648", "A",
                                          "a",           "b",  "ä"};

// Percent-encodes everything but letters and digits, as a careful client does.
std::string Enc(const std::string& text) {
    std::string out;
    // The bytes must be unsigned: isalnum is undefined for negative values, and a negative char
    // would print as more than two hex digits.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two digits and the closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// Every test starts from the same three nodes: T for ordering by a child, K for ordering by key
// and V for ordering by value.
class Queries : public ServerTest {
  protected:
    void SetUp() override {
        // A fatal failure inside Start only returns from Start, so this wrapper is what stops the
        // setup when the server did not come up.
        ASSERT_NO_FATAL_FAILURE(Start(RULES));
        ASSERT_EQ(Call(*client, "PUT", "/T.json", T_DATA).status, 200);
        json k = json::object();
        // Each child stores its own key as its value.
        for (const auto& key : K_ORDER) k[key] = key;
        ASSERT_EQ(Call(*client, "PUT", "/K.json", k.dump()).status, 200);
        ASSERT_EQ(
            Call(*client, "PUT", "/V.json", R"({"p":3,"q":"x","r":1,"s":true,"t":{"o":1}})").status,
            200);
    }

    // The keys a query answers, as a sorted set (the answer's member order carries nothing).
    std::set<std::string> Keys(const std::string& url) {
        Answer a = Call(*client, "GET", url);
        EXPECT_EQ(a.status, 200) << url << " " << a.body;
        // With exceptions off, a body that is not JSON gives a discarded value. That is no object,
        // so it ends as an empty set, just as null does.
        json j = json::parse(a.body, nullptr, false);
        std::set<std::string> keys;
        if (j.is_object())
            for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
        return keys;
    }

    // limitToFirst and limitToLast of every size reveal the order one step at a time.
    void ExpectOrder(const std::string& node, const std::string& orderBy,
                     const std::vector<std::string>& order) {
        // orderBy has to be a JSON string, so Score is first quoted by dump and then encoded,
        // giving %22Score%22.
        std::string base = "/" + node + ".json?orderBy=" + Enc(json(orderBy).dump());
        // Each answer is a set without order, but the set for n holds exactly one key more than
        // the set for n - 1, and that key is the nth. Counting from both ends shows that the two
        // limits agree on one order.
        for (size_t n = 1; n <= order.size(); ++n) {
            SCOPED_TRACE(orderBy + " limit " + std::to_string(n));
            EXPECT_EQ(Keys(base + "&limitToFirst=" + std::to_string(n)),
                      std::set<std::string>(order.begin(), order.begin() + n));
            EXPECT_EQ(Keys(base + "&limitToLast=" + std::to_string(n)),
                      std::set<std::string>(order.end() - n, order.end()));
        }
    }
};

}  // namespace

TEST_F(Queries, ChildrenSortByTypeThenValueThenKey) {
    ExpectOrder("T", "Score", T_ORDER);
}

TEST_F(Queries, KeysSortIntegersFirstThenText) {
    ExpectOrder("K", "$key", K_ORDER);
}

TEST_F(Queries, ValuesSortByTheirOwnValue) {
    // The true of s comes before the numbers 1 and 3, then the text, then the object.
    ExpectOrder("V", "$value", {"s", "r", "p", "q", "t"});
}

TEST_F(Queries, PriorityOrderFallsBackOnKeys) {
    // No child of V has a priority, so all of them tie and the keys alone decide.
    ExpectOrder("V", "$priority", {"p", "q", "r", "s", "t"});
}

TEST_F(Queries, BoundsAreInclusiveAndCompareOnlyLikeTypes) {
    struct Case {
        std::string query;
        std::set<std::string> keys;
    };
    const std::string score = "/T.json?orderBy=%22Score%22";
    // A bound cuts the whole type order, not just its own type: startAt=10 also lets in text and
    // objects, and startAt=true with endAt=0 spans two types, giving c and h. startAfter=10 skips
    // both children that tie at 10. Limits apply after bounds, so from -100 the first two are h
    // and then a, which beats i by key. Nothing in T has n/x, so equalTo=null matches all ten.
    const std::vector<Case> cases = {
        {score + "&equalTo=10", {"a", "i"}},
        {score + "&equalTo=%2210%22", {"b"}},  // number text is no number
        {score + "&equalTo=10.0", {"a", "i"}},
        {score + "&equalTo=null", {"e"}},
        {score + "&equalTo=false", {"d"}},
        {score + "&equalTo=11", {}},
        {score + "&startAt=10", {"a", "i", "b", "j", "g", "k"}},
        {score + "&endAt=10", {"e", "d", "c", "h", "a", "i"}},
        {score + "&startAt=true&endAt=0", {"c", "h"}},
        {score + "&startAfter=10", {"b", "j", "g", "k"}},
        {score + "&endBefore=true", {"e", "d"}},
        {score + "&startAt=%22%22&endAt=%22zzz%22", {"b", "j"}},
        {score + "&startAt=-100&limitToFirst=2", {"h", "a"}},
        {score + "&endAt=10&limitToLast=2", {"a", "i"}},
        {"/T.json?orderBy=%22n%2Fx%22&equalTo=null",
         {"a", "b", "c", "d", "e", "g", "h", "i", "j", "k"}},
        {"/K.json?orderBy=%22%24key%22&startAt=%22a%22", {"a", "b", "ä"}},
        {"/K.json?orderBy=%22%24key%22&endAt=%229%22", {"-2147483648", "-3", "0", "9"}},
        {"/K.json?orderBy=%22%24key%22&equalTo=%2201%22", {"01"}},
        {"/V.json?orderBy=%22%24value%22&startAt=2", {"p", "q", "t"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Keys(c.query), c.keys) << c.query;
}

TEST_F(Queries, TheLeaderboardQueriesOfTheGame) {
    Call(*client, "PUT", "/Leaderboard.json", R"({
      "42":{"CountryCode":"US","FbId":"42","Score":10,"UserName":"Ann"},
      "7":{"CountryCode":"ES","FbId":"7","Score":30,"UserName":"Bo"},
      "99":{"CountryCode":"JP","FbId":"99","Score":30,"UserName":"Cy"},
      "5":{"CountryCode":"FR","FbId":"5","Score":20,"UserName":"Di \"&#"}})");
    // The scores are 10, 20, 30 and 30, so the last three leave out player 42.
    Answer top = Call(*client, "GET", "/Leaderboard.json?orderBy=%22Score%22&limitToLast=3");
    EXPECT_EQ(json::parse(top.body), json::parse(R"({
      "7":{"CountryCode":"ES","FbId":"7","Score":30,"UserName":"Bo"},
      "99":{"CountryCode":"JP","FbId":"99","Score":30,"UserName":"Cy"},
      "5":{"CountryCode":"FR","FbId":"5","Score":20,"UserName":"Di \"&#"}})"));
    EXPECT_EQ(Keys("/Leaderboard.json?orderBy=%22FbId%22&equalTo=%2242%22"),
              std::set<std::string>{"42"});
    // FbId is stored as text, so the number 42 matches nothing, and that is an empty answer
    // instead of an error.
    EXPECT_EQ(Keys("/Leaderboard.json?orderBy=%22FbId%22&equalTo=42"), std::set<std::string>{});
    // The bound holds a quote, & and #, which must arrive as part of the text. No FbId equals it,
    // and Keys still demands status 200.
    EXPECT_EQ(Keys("/Leaderboard.json?orderBy=%22FbId%22&equalTo=" + Enc(R"("Di \"&#")")),
              std::set<std::string>{});
    EXPECT_EQ(Call(*client, "GET", "/Leaderboard.json?orderBy=%22UserName%22").status, 400)
        << "an unindexed child is refused, not searched";
}

TEST_F(Queries, QueryOnAbsentNodeIsNullAndOnALeafTheLeaf) {
    Call(*client, "PUT", "/leaf.json", "5");
    EXPECT_EQ(Call(*client, "GET", "/none.json?orderBy=%22%24key%22&limitToFirst=1").body, "null");
    EXPECT_EQ(Call(*client, "GET", "/leaf.json?orderBy=%22%24key%22&limitToFirst=1").body, "5");
    // T exists but none of its children match, so the answer is an empty object, unlike the null
    // of an absent node.
    EXPECT_EQ(Call(*client, "GET", "/T.json?orderBy=%22Score%22&equalTo=12345").body, "{}");
}

TEST_F(Queries, EveryQueryErrorHasTheHostedText) {
    struct Case {
        std::string url;
        std::string message;
    };
    // The message names both the child and the path, so whoever reads it can copy the missing line
    // into the rules.
    const std::string indexMessage =
        R"(Index not defined, add ".indexOn": "UserName", for path "/T", to the rules)";
    // Between them the rows cover orderBy that is not a usable JSON string, limits and bounds
    // without orderBy, missing indexes, bounds of the wrong type, bad limits and parameters that
    // exclude each other. The row for the root shows that the Score index of T does not serve its
    // parent.
    const std::vector<Case> cases = {
        {"/T.json?orderBy=Score", msg::ORDER_BY_NOT_JSON},
        {"/T.json?orderBy=5", msg::ORDER_BY_NOT_JSON},
        {"/T.json?orderBy=%22%22", msg::ORDER_BY_NOT_JSON},
        {"/T.json?orderBy=%22a.b%22", msg::ORDER_BY_NOT_JSON},
        {"/T.json?limitToLast=1", msg::ORDER_BY_MISSING},
        {"/T.json?equalTo=1", msg::ORDER_BY_MISSING},
        {"/T.json?orderBy=%22UserName%22", indexMessage},
        {"/T.json?orderBy=%22%24value%22",
         R"(Index not defined, add ".indexOn": ".value", for path "/T", to the rules)"},
        {"/.json?orderBy=%22Score%22",
         R"(Index not defined, add ".indexOn": "Score", for path "/", to the rules)"},
        {"/T.json?orderBy=%22%24key%22&startAt=1", msg::KEY_BOUND_NOT_STRING},
        {"/T.json?orderBy=%22%24key%22&equalTo=true", msg::KEY_BOUND_NOT_STRING},
        {"/T.json?orderBy=%22Score%22&startAt=abc", msg::BOUND_NOT_PRIMITIVE},
        {"/T.json?orderBy=%22Score%22&equalTo=%7B%7D", msg::BOUND_NOT_PRIMITIVE},
        {"/T.json?orderBy=%22Score%22&endAt=%5B1%5D", msg::BOUND_NOT_PRIMITIVE},
        {"/T.json?orderBy=%22Score%22&limitToFirst=0", "limitToFirst must be positive"},
        {"/T.json?orderBy=%22Score%22&limitToLast=-1", "limitToLast must be positive"},
        {"/T.json?orderBy=%22Score%22&limitToLast=1.5", "limitToLast must be an integer"},
        {"/T.json?orderBy=%22Score%22&limitToFirst=abc", "limitToFirst must be an integer"},
        {"/T.json?orderBy=%22Score%22&limitToFirst=1&limitToLast=1", msg::BOTH_LIMITS},
        {"/T.json?orderBy=%22Score%22&equalTo=1&startAt=1", msg::EQUAL_TO_WITH_RANGE},
        {"/T.json?orderBy=%22Score%22&equalTo=1&endBefore=1", msg::EQUAL_TO_WITH_RANGE},
    };
    // The whole body is compared, so the wording is part of what clients can rely on.
    for (const auto& c : cases) {
        Answer a = Call(*client, "GET", c.url);
        EXPECT_EQ(a.status, 400) << c.url;
        EXPECT_EQ(a.body, ErrorText(c.message)) << c.url;
    }
    // A query on any write is refused with the same message, even for a DELETE, which would
    // otherwise remove all of T.
    for (const char* method : {"PUT", "PATCH", "POST", "DELETE"}) {
        Answer a = Call(*client, method, "/T.json?orderBy=%22Score%22", "{}");
        EXPECT_EQ(a.status, 400) << method;
        EXPECT_EQ(a.body, ErrorText(msg::QUERY_ON_WRITE)) << method;
    }
    // The 20 digits do not fit in 64 bits, so the number must be caught as too large instead of
    // wrapping round to a small or negative limit.
    EXPECT_EQ(Keys("/T.json?orderBy=%22Score%22&limitToLast=99999999999999999999").size(),
              T_ORDER.size())
        << "a limit too big for any count means no limit";
}
