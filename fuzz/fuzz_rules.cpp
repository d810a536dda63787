// The database server's rules: any text through the parser, and when it loads, reads and writes
// evaluated against a small tree. The check made before a body is read must never refuse a write
// the full check grants.
#include "FuzzSupport.h"
#include "dbserver/Rules.h"

namespace {

using dbserver::Auth;
using dbserver::Json;
using dbserver::Path;
using dbserver::Write;

Auth Player(const char* uid) {
    Auth a;
    a.uid = uid;
    return a;
}

// One request as both checks see it: MayWrite gets only the common path, CanWrite the single
// writes. The third attempt is addressed to Leaderboard but writes two scores below it.
struct Attempt {
    Path common;  // where the request was addressed
    std::vector<Write> writes;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto rules = dbserver::Rules::Parse(AsText(data, size), error);
    if (!rules) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(rules->Source() == AsText(data, size));
    static const Json tree = Json::parse(R"({"Config": {"v": 1, "s": "text"},
        "Leaderboard": {"42": {"CountryCode": "US", "FbId": "42", "Score": 10, "UserName": "Ann"},
                        "43": {"FbId": "43", "Score": 7}},
        "a": {"b": true, "c": "xyz", "d": {"e": 0.5}}})");
    static const Json record =
        Json::parse(R"({"CountryCode": "DE", "FbId": "42", "Score": 12, "UserName": "Ann"})");
    // Json() is null and the empty path is the root, so the attempts range from one field to the
    // whole tree.
    static const std::vector<Attempt> attempts = {
        {{"Leaderboard", "42"}, {{{"Leaderboard", "42"}, record}}},
        {{"Leaderboard", "42"}, {{{"Leaderboard", "42", "Score"}, Json(5)}}},
        {{"Leaderboard"},
         {{{"Leaderboard", "42", "Score"}, Json(11)}, {{"Leaderboard", "43", "Score"}, Json(8)}}},
        {{"a", "c"}, {{{"a", "c"}, Json()}}},
        {{"a"}, {{{"a"}, Json::parse(R"({"x": {"y": "z"}})")}}},
        {{}, {{{}, Json()}}},
        {{"new"}, {{{"new", "-Npush"}, Json("value")}}},
    };
    // A default Auth, players 42 and 43, who have records in the tree, and a player whose uid is
    // empty.
    const std::vector<Auth> who = {Auth{}, Player("42"), Player("43"), Player("")};
    dbserver::Query query;
    query.order = dbserver::Query::Order::Child;
    query.child = {"Score"};
    query.childText = "Score";
    query.limitToLast = 50;
    // A fixed time keeps the clock out of the outcome, so a failing input fails again when
    // replayed.
    const int64_t now = 1700000000000;
    for (const Auth& auth : who) {
        for (const Path& p : {Path{}, Path{"Config"}, Path{"Leaderboard"}, Path{"a", "d", "e"}}) {
            // Read results are dropped: what is granted depends on the fuzzed rules, so no answer
            // can be expected here.
            rules->CanRead(p, auth, tree, nullptr, now);
            rules->CanRead(p, auth, tree, &query, now);
            rules->HasIndex(p, "Score");
        }
        for (const auto& attempt : attempts) {
            const bool granted = rules->CanWrite(tree, attempt.writes, auth, now);
            // The check runs one way: MayWrite sees neither values nor tree, so it may pass what
            // CanWrite refuses, but a granted write that MayWrite refuses is a failure.
            FUZZ_CHECK(!granted || rules->MayWrite(attempt.common, auth));
        }
    }
    return 0;
}
