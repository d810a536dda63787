// grainfit-db's throughput: requests per second from 50 keep-alive clients at once, reading the
// ranking of a 1000-record table and writing signed-in scores under the game's rules; and the
// cost of drawing one player's picture.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "dbserver/Avatar.h"
#include "dbserver/Server.h"

namespace {

constexpr int RECORDS = 1000;
constexpr int CLIENTS = 50;

std::string PlayerId(int i) {
    return std::to_string(100000000000000ull + static_cast<unsigned long long>(i));
}

// One server for every run, over a data folder on disk (writes pay their real commit), holding
// RECORDS leaderboard records; the folder goes when the program ends.
struct BenchServer {
    BenchServer() {
        dir = (std::filesystem::temp_directory_path() / "grainfit-bench-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        dbserver::ServerOptions options;
        options.dataDir = dir + "/data";
        options.rulesFile = std::string(GRAINFIT_RESOURCES) + "/rules.json";
        std::string error;
        server = dbserver::Server::Start(options, error);
        nlohmann::json table = nlohmann::json::object();
        for (int i = 0; i < RECORDS; ++i)
            table[PlayerId(i)] = {{"CountryCode", "US"},
                                  {"FbId", PlayerId(i)},
                                  {"Score", (i * 7919) % 100000},
                                  {"UserName", "Player " + std::to_string(i)}};
        if (!server || !server->Data().Seed({"Leaderboard"}, table, error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::abort();
        }
    }
    ~BenchServer() {
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    std::unique_ptr<dbserver::Server> server;
};

dbserver::Server& SharedServer() {
    static BenchServer shared;
    return *shared.server;
}

std::unique_ptr<httplib::Client> KeepAliveClient() {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", SharedServer().Port());
    client->set_keep_alive(true);
    return client;
}

void BM_RankingReads(benchmark::State& state) {
    auto client = KeepAliveClient();
    const char* path = "/Leaderboard.json?orderBy=%22Score%22&limitToLast=50";
    size_t failed = 0;
    for (auto _ : state) {
        auto res = client->Get(path);
        if (!res || res->status != 200) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_RankingReads)->Threads(CLIENTS)->UseRealTime()->MinTime(2.0);

void BM_SignedInScoreWrites(benchmark::State& state) {
    auto client = KeepAliveClient();
    const std::string id = PlayerId(state.thread_index());
    const std::string path = "/Leaderboard/" + id + ".json?auth=" + SharedServer().IssueToken(id);
    size_t failed = 0;
    // Above every seeded score and rising across runs: the rules refuse a score that goes down
    static std::atomic<int> nextScore{100000};
    for (auto _ : state) {
        std::string body = R"({"CountryCode":"US","FbId":")" + id + R"(","Score":)" +
                           std::to_string(++nextScore) + R"(,"UserName":"Bench"})";
        auto res = client->Put(path, body, "application/json");
        if (!res || res->status != 200) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(BM_SignedInScoreWrites)->Threads(CLIENTS)->UseRealTime()->MinTime(2.0);

// The leaderboard asks for one of these per row it shows.
void BM_Picture128(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(dbserver::AvatarPng(PlayerId(++i), 128, 128));
}
BENCHMARK(BM_Picture128)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
