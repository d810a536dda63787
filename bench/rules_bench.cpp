// The rules' cost on the leaderboard's hot path: a signed-in score write checked against the
// game's rules over a full table, the ranking read's check, and matches() on a hostile value.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "dbserver/RuleRegex.h"
#include "dbserver/Rules.h"

namespace {

using dbserver::Json;

// Runs before the timed loop of each benchmark that needs it, so reading and parsing stay out of
// the figures. Rules that don't parse end the run with the parser's message.
dbserver::Rules GameRules() {
    std::ifstream in(std::string(GRAINFIT_RESOURCES) + "/rules.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto rules = dbserver::Rules::Parse(text.str(), error);
    if (!rules) throw std::runtime_error(error);
    return std::move(*rules);
}

// A leaderboard of n records keyed "1".."n".
Json Table(int n) {
    // Starting from an explicit object keeps an empty table an object when n is 0.
    Json board = Json::object();
    for (int i = 1; i <= n; ++i) {
        const std::string id = std::to_string(i);
        // Scores rise with the key, so record 42 holds 1042 and the benchmarks' write of 5000
        // raises it.
        board[id] = {
            {"CountryCode", "US"}, {"FbId", id}, {"Score", 1000.0 + i}, {"UserName", "P" + id}};
    }
    return {{"Config", {{"version", 1}}}, {"Leaderboard", board}};
}

dbserver::Auth Player(const std::string& uid) {
    dbserver::Auth a;
    a.uid = uid;
    return a;
}

// A fixed clock gives the rules the same time on every run.
constexpr int64_t NOW = 1700000000000;

// The uid, the key and FbId are all "42", so the player writes their own record, which exists in
// both table sizes.
void BM_ScoreWriteWholeRecord(benchmark::State& state) {
    const auto rules = GameRules();
    const Json tree = Table(static_cast<int>(state.range(0)));
    const std::vector<dbserver::Write> writes = {
        {{"Leaderboard", "42"},
         {{"CountryCode", "US"}, {"FbId", "42"}, {"Score", 5000.0}, {"UserName", "P42"}}}};
    const auto auth = Player("42");
    for (auto _ : state) benchmark::DoNotOptimize(rules.CanWrite(tree, writes, auth, NOW));
}
// Comparing 50 records with 10000 shows whether the check's cost grows with the table.
BENCHMARK(BM_ScoreWriteWholeRecord)->Arg(50)->Arg(10000);

// Same player and score as the whole-record write, but the path goes one level deeper and carries
// a single number.
void BM_ScoreWriteScoreAlone(benchmark::State& state) {
    const auto rules = GameRules();
    const Json tree = Table(static_cast<int>(state.range(0)));
    const std::vector<dbserver::Write> writes = {{{"Leaderboard", "42", "Score"}, Json(5000.0)}};
    const auto auth = Player("42");
    for (auto _ : state) benchmark::DoNotOptimize(rules.CanWrite(tree, writes, auth, NOW));
}
BENCHMARK(BM_ScoreWriteScoreAlone)->Arg(50)->Arg(10000);

// Asks as a reader with a default Auth for the last fifty by Score, which in this table are 10951
// to 11000. Only the permission check is timed, not the query itself.
void BM_RankingReadCheck(benchmark::State& state) {
    const auto rules = GameRules();
    const Json tree = Table(10000);
    dbserver::Query q;
    q.order = dbserver::Query::Order::Child;
    q.child = {"Score"};
    q.childText = "Score";
    q.limitToLast = 50;
    const dbserver::Auth anonymous;
    for (auto _ : state)
        benchmark::DoNotOptimize(rules.CanRead({"Leaderboard"}, anonymous, tree, &q, NOW));
}
BENCHMARK(BM_RankingReadCheck);

// MayWrite gets just a path and an Auth, so no table, value or time is set up here.
void BM_MayWriteFromTheHead(benchmark::State& state) {
    const auto rules = GameRules();
    const dbserver::Auth anonymous;
    for (auto _ : state) benchmark::DoNotOptimize(rules.MayWrite({"Leaderboard", "42"}, anonymous));
}
BENCHMARK(BM_MayWriteFromTheHead);

// The pattern that is exponential for a backtracking matcher, on a value of range(0) bytes.
void BM_MatchesHostileValue(benchmark::State& state) {
    std::string why;
    size_t at = 0;
    const auto re = dbserver::RuleRegex::Compile("^(a+)+$", false, why, at);
    // The closing "!" makes the match fail after the whole run of a's. With 32 of them, a
    // backtracking matcher could try 2^31 ways to split the run.
    const std::string text = std::string(static_cast<size_t>(state.range(0)), 'a') + "!";
    for (auto _ : state) benchmark::DoNotOptimize(re->Matches(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}
// If time grows linearly with length, both sizes report similar bytes per second once fixed costs
// fade.
BENCHMARK(BM_MatchesHostileValue)->Arg(32)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
