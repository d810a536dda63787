// grainfit-db: the game's database served on its own, for a household or a club.
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>

#include "dbserver/Server.h"

namespace {

constexpr const char* USAGE =
    "usage: grainfit-db --listen HOST:PORT --data DIR [--rules FILE] [--secret-file FILE]\n"
    "  --listen H:P   address and port to listen on; port 0 picks a free one\n"
    "                 (default 127.0.0.1:9000)\n"
    "  --host H       the address alone\n"
    "  --port P       the port alone\n"
    "  --data DIR     folder that keeps the data: database.sqlite, and signing.key, which\n"
    "                 signs the players' sign-in tokens (made 0700 when missing; default:\n"
    "                 memory only, and every token ends with the run)\n"
    "  --rules FILE   rules file, enforced over any the owner put (kept as DIR/rules.json);\n"
    "                 without both, the game's own rules: anyone reads Config and\n"
    "                 Leaderboard, a player writes their own record, the owner the rest\n"
    "  --secret-file FILE  the owner's secret (first line): auth= it passes every rule\n"
    "  --seed-config FILE  a JSON document stored at /Config when the data holds none\n"
    "  --version      print the version and exit\n"
    "  --help, -h     print this help and exit\n"
    "Limits (a request past one is refused or its connection closed):\n"
    "  --max-body BYTES          largest request body (default 1048576); larger: 413\n"
    "  --max-values N            most values in one write's body (default 10000); more: 413\n"
    "  --max-connections N       open connections, streams included (default 20000)\n"
    "  --max-per-address N       open connections from one address, loopback exempt\n"
    "                            (default 64; 0: no limit)\n"
    "  --idle-timeout SECONDS    a silent connection is closed (default 30)\n"
    "  --body-timeout SECONDS    a request body must arrive whole within this (default 60)\n"
    "  --head-timeout SECONDS    a request head must arrive whole within this, counted from\n"
    "                            the connection or the last answer (default 30)\n"
    "  --threads N               event loops serving the connections (default 8)\n"
    "  --workers N               requests worked on at once (default 64)\n"
    "  --keep-alive-ms MS        an idle event stream hears a keep-alive this often\n"
    "                            (default 30000)\n"
    "Players sign in under /graph: POST /graph/login, GET /graph/me, GET /graph/ID/picture.\n";

// A bad flag or value.
int Fail(const std::string& message) {
    std::cerr << "grainfit-db: " << message << "\n" << USAGE;
    return 2;
}

// A file or folder that cannot be used: the same status whichever it is.
constexpr int UNUSABLE_FILE = 1;
int Unusable(const std::string& message) {
    std::cerr << "grainfit-db: " << message << "\n";
    return UNUSABLE_FILE;
}

// A whole number from min to max, digits only.
bool ParseCount(std::string_view text, unsigned long long min, unsigned long long max,
                unsigned long long& out) {
    if (text.empty() || text.size() > 19) return false;
    unsigned long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < min || n > max) return false;
    out = n;
    return true;
}

// Lets the server hold as many connections as the system allows this process.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

bool ParsePort(std::string_view text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n > 65535) return false;
    port = n;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    dbserver::ServerOptions options;
    options.port = 9000;
    std::string seedConfig;
    std::string secretFile;
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (flag == "--version") {
            std::cout << "grainfit-db " << GRAINFIT_VERSION << "\n";
            return 0;
        }
        static constexpr std::string_view FLAGS[] = {"--host",
                                                     "--port",
                                                     "--data",
                                                     "--rules",
                                                     "--listen",
                                                     "--secret-file",
                                                     "--seed-config",
                                                     "--max-body",
                                                     "--max-values",
                                                     "--max-connections",
                                                     "--max-per-address",
                                                     "--idle-timeout",
                                                     "--body-timeout",
                                                     "--head-timeout",
                                                     "--threads",
                                                     "--workers",
                                                     "--keep-alive-ms"};
        if (std::find(std::begin(FLAGS), std::end(FLAGS), flag) == std::end(FLAGS))
            return Fail("unknown flag " + std::string(flag));
        if (i + 1 >= argc) return Fail(std::string(flag) + " needs a value");
        const std::string value = argv[++i];
        unsigned long long n = 0;
        auto count = [&](unsigned long long min, unsigned long long max) {
            return ParseCount(value, min, max, n);
        };
        if (flag == "--max-body") {
            if (!count(1, 1ull << 40)) return Fail("bad --max-body " + value);
            options.maxWriteBytes = static_cast<size_t>(n);
        } else if (flag == "--max-values") {
            if (!count(1, 1ull << 32)) return Fail("bad --max-values " + value);
            options.router.maxBodyValues = static_cast<size_t>(n);
        } else if (flag == "--max-connections") {
            if (!count(1, 1000000)) return Fail("bad --max-connections " + value);
            options.maxConnections = static_cast<unsigned>(n);
        } else if (flag == "--max-per-address") {
            if (!count(0, 1000000)) return Fail("bad --max-per-address " + value);
            options.maxPerAddress = static_cast<unsigned>(n);
        } else if (flag == "--idle-timeout") {
            if (!count(1, 86400)) return Fail("bad --idle-timeout " + value);
            options.idleTimeoutSeconds = static_cast<unsigned>(n);
        } else if (flag == "--body-timeout") {
            if (!count(1, 86400)) return Fail("bad --body-timeout " + value);
            options.bodyTimeoutSeconds = static_cast<unsigned>(n);
        } else if (flag == "--head-timeout") {
            if (!count(1, 86400)) return Fail("bad --head-timeout " + value);
            options.headTimeoutSeconds = static_cast<unsigned>(n);
        } else if (flag == "--threads") {
            if (!count(1, 256)) return Fail("bad --threads " + value);
            options.threads = static_cast<size_t>(n);
        } else if (flag == "--workers") {
            if (!count(1, 1024)) return Fail("bad --workers " + value);
            options.workers = static_cast<size_t>(n);
        } else if (flag == "--keep-alive-ms") {
            if (!count(10, 3600000)) return Fail("bad --keep-alive-ms " + value);
            options.stream.keepAlive = std::chrono::milliseconds(n);
        } else if (flag == "--host") {
            if (value.empty()) return Fail("--host needs an address");
            options.host = value;
        } else if (flag == "--port") {
            if (!ParsePort(value, options.port)) return Fail("bad port " + value);
        } else if (flag == "--data") {
            if (value.empty()) return Fail("--data needs a folder");
            options.dataDir = value;
        } else if (flag == "--rules") {
            options.rulesFile = value;
        } else if (flag == "--seed-config") {
            seedConfig = value;
        } else if (flag == "--secret-file") {
            secretFile = value;
        } else {
            size_t colon = value.rfind(':');
            if (colon == std::string::npos || colon == 0) return Fail("--listen needs HOST:PORT");
            std::string host = value.substr(0, colon);
            if (host.size() > 2 && host.front() == '[' && host.back() == ']')
                host = host.substr(1, host.size() - 2);
            options.host = host;
            if (!ParsePort(std::string_view(value).substr(colon + 1), options.port))
                return Fail("bad port in " + value);
        }
    }
    if (!secretFile.empty()) {
        std::ifstream in(secretFile);
        if (!in || !std::getline(in, options.secret) || options.secret.empty())
            return Unusable("cannot read a secret from " + secretFile);
    }
    // Read before the server starts, so a bad file stops the run before it listens.
    nlohmann::json config;
    if (!seedConfig.empty()) {
        std::ifstream in(seedConfig, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        config = nlohmann::json::parse(text.str(), nullptr, false);
        if (!in || config.is_discarded())
            return Unusable("cannot read a JSON document from --seed-config " + seedConfig);
    }
    if (options.dataDir.empty())
        std::cerr << "grainfit-db: no --data: the data and sign-ins live in memory and end with "
                     "the server\n";
    static std::mutex logMutex;  // request threads log too
    options.router.log = [](std::string_view line) {
        std::lock_guard lock(logMutex);
        std::cerr << line << std::endl;
    };

    // Signals are taken by this thread alone, so the server threads never see them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    RaiseFileLimit();

    std::string error;
    auto server = dbserver::Server::Start(options, error);
    if (!server) return Unusable(error);
    if (!seedConfig.empty() && server->Data().Get({"Config"}).is_null() &&
        !server->Data().Seed({"Config"}, config, error)) {
        server->Stop();
        return Unusable("cannot seed /Config from " + seedConfig + ": " + error);
    }
    std::cout << "grainfit-db listening on " << server->Url() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    std::cerr << "grainfit-db: stopping on signal " << received << "\n";
    server->Stop();
    return 0;
}
