// grainfit-db's throughput: requests per second from 50 keep-alive clients at once, reading the
// ranking of a 1000-record table (with and without 10,000 idle connections held open, and beside
// a trivial server on the same HTTP library) and writing signed-in scores under the game's rules
// (beside the same disk's serial SQLite commit rate); and the cost of drawing a player's picture.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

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
        rlimit limit{};  // the server's side of 10,000 idle connections
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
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

BenchServer& Shared() {
    static BenchServer shared;
    return shared;
}

dbserver::Server& SharedServer() {
    return *Shared().server;
}

const std::string& SharedServerDir() {
    return Shared().dir;
}

constexpr const char* RANKING = "/Leaderboard.json?orderBy=%22Score%22&limitToLast=50";

// A keep-alive client without Nagle's wait (else it measures its own stall on every request).
std::unique_ptr<httplib::Client> KeepAliveClient(int port) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    return client;
}

std::unique_ptr<httplib::Client> KeepAliveClient() {
    return KeepAliveClient(SharedServer().Port());
}

// The resident memory of this process (server and clients alike), in MB.
double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// A trivial server on the same HTTP library and loops, answering a fixed body of the size of
// the ranking answer: what the ranking reads are held against.
struct TrivialServer {
    explicit TrivialServer(std::string answer) : body(std::move(answer)) {
        daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD, 0, nullptr, nullptr, &Answer, this,
                                  MHD_OPTION_THREAD_POOL_SIZE, 8u, MHD_OPTION_CONNECTION_LIMIT,
                                  20000u, MHD_OPTION_END);
        if (!daemon) std::abort();
        port = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT)->port;
    }
    ~TrivialServer() { MHD_stop_daemon(daemon); }
    static MHD_Result Answer(void* cls, MHD_Connection* c, const char*, const char*, const char*,
                             const char*, size_t*, void** state) {
        if (!*state) {  // the head first, as every MHD server sees it
            *state = cls;
            return MHD_YES;
        }
        auto* self = static_cast<TrivialServer*>(cls);
        MHD_Response* r = MHD_create_response_from_buffer(self->body.size(), self->body.data(),
                                                          MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json; charset=utf-8");
        MHD_Result ok = MHD_queue_response(c, MHD_HTTP_OK, r);
        MHD_destroy_response(r);
        return ok;
    }
    std::string body;
    MHD_Daemon* daemon = nullptr;
    int port = 0;
};

TrivialServer& SharedTrivialServer() {
    static TrivialServer shared([] {
        auto client = KeepAliveClient();
        auto res = client->Get(RANKING);
        if (!res || res->status != 200) std::abort();
        return res->body;
    }());
    return shared;
}

// idle connections to port held open by a child process (this one keeps its descriptors for
// the server's side), until Release.
class IdleConnections {
  public:
    IdleConnections(int port, int count) {
        int ready[2], quit[2];
        if (pipe(ready) != 0 || pipe(quit) != 0) std::abort();
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]), close(quit[1]);
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_NOFILE, &limit);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<uint16_t>(port));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            int opened = 0;
            for (int i = 0; i < count; ++i) {
                int fd = socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0) break;
                if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                    close(fd);
                    break;
                }
                ++opened;
            }
            if (write(ready[1], &opened, sizeof opened) != sizeof opened) _exit(1);
            char c;
            while (read(quit[0], &c, 1) < 0) {
            }
            _exit(0);
        }
        close(ready[1]), close(quit[0]);
        quit_ = quit[1];
        if (read(ready[0], &opened_, sizeof opened_) != sizeof opened_) opened_ = 0;
        close(ready[0]);
        usleep(500 * 1000);  // the server accepts the last of them
    }
    ~IdleConnections() {
        close(quit_);
        waitpid(child_, nullptr, 0);
    }
    int Opened() const { return opened_; }

  private:
    pid_t child_ = -1;
    int quit_ = -1;
    int opened_ = 0;
};

void ReadLoop(benchmark::State& state, int port) {
    auto client = KeepAliveClient(port);
    size_t failed = 0;
    for (auto _ : state) {
        auto res = client->Get(RANKING);
        if (!res || res->status != 200) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = benchmark::Counter(static_cast<double>(failed));
}

void BM_RankingReads(benchmark::State& state) {
    ReadLoop(state, SharedServer().Port());
    if (state.thread_index() == 0) state.counters["rss_mb"] = ResidentMb();
}
BENCHMARK(BM_RankingReads)->Threads(CLIENTS)->UseRealTime()->MinTime(2.0);

// The same reads with 10,000 idle connections open to the server.
void BM_RankingReadsBeside10000Idle(benchmark::State& state) {
    static std::unique_ptr<IdleConnections> idle;
    if (state.thread_index() == 0)
        idle = std::make_unique<IdleConnections>(SharedServer().Port(), 10000);
    ReadLoop(state, SharedServer().Port());
    if (state.thread_index() == 0) {
        state.counters["idle"] = idle->Opened();
        state.counters["rss_mb"] = ResidentMb();
        idle.reset();
    }
}
BENCHMARK(BM_RankingReadsBeside10000Idle)->Threads(CLIENTS)->UseRealTime()->MinTime(2.0);

// A fixed body of the ranking's size from a bare server on the same library.
void BM_TrivialServerReads(benchmark::State& state) {
    ReadLoop(state, SharedTrivialServer().port);
}
BENCHMARK(BM_TrivialServerReads)->Threads(CLIENTS)->UseRealTime()->MinTime(2.0);

// What the disk allows one writer: single-row transactions, one after another, with the
// server's own settings (WAL, synchronous=FULL), on a file beside the server's.
void BM_SerialSqliteCommits(benchmark::State& state) {
    const std::string file = std::filesystem::path(SharedServerDir()) / "serial.sqlite";
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS t(k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* put = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES(?1, ?2)", -1, &put, nullptr);
    int i = 0;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const std::string key = "/Leaderboard/" + PlayerId(i % CLIENTS) + "/Score";
        sqlite3_bind_text(put, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(put, 2, ++i);
        sqlite3_step(put);
        sqlite3_reset(put);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_finalize(put);
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialSqliteCommits)->UseRealTime()->MinTime(2.0);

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
