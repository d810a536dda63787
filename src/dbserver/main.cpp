// grainfit-db: the game's database served on its own, for a household or a club.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "dbserver/Server.h"

namespace {

constexpr const char* USAGE =
    "usage: grainfit-db --listen HOST:PORT --data DIR [--rules FILE] [--secret-file FILE]\n"
    "  --listen H:P   address and port to listen on; port 0 picks a free one\n"
    "                 (default 127.0.0.1:9000)\n"
    "  --host H       the address alone; --port P the port alone\n"
    "  --data DIR     folder that keeps the data: database.sqlite, and signing.key, which\n"
    "                 signs the players' sign-in tokens (made 0700 when missing; default:\n"
    "                 memory only, and every token ends with the run)\n"
    "  --rules FILE   rules file, enforced over any the owner put (kept as DIR/rules.json);\n"
    "                 without both, the game's own rules: anyone reads Config and\n"
    "                 Leaderboard, a player writes their own record, the owner the rest\n"
    "  --secret-file FILE  the owner's secret (first line): auth= it passes every rule\n"
    "  --seed-config FILE  a JSON document stored at /Config when the data holds none\n"
    "Players sign in under /graph: POST /graph/login, GET /graph/me, GET /graph/ID/picture.\n";

int Fail(const std::string& message) {
    std::cerr << "grainfit-db: " << message << "\n" << USAGE;
    return 2;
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
    for (int i = 1; i < argc; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << USAGE;
            return 0;
        }
        if (flag != "--host" && flag != "--port" && flag != "--data" && flag != "--rules" &&
            flag != "--listen" && flag != "--secret-file" && flag != "--seed-config")
            return Fail("unknown flag " + std::string(flag));
        if (i + 1 >= argc) return Fail(std::string(flag) + " needs a value");
        std::string value = argv[++i];
        if (flag == "--host") {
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
            std::ifstream in(value);
            if (!in || !std::getline(in, options.secret) || options.secret.empty())
                return Fail("cannot read a secret from " + value);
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

    std::string error;
    auto server = dbserver::Server::Start(options, error);
    if (!server) {
        std::cerr << "grainfit-db: " << error << "\n";
        return 1;
    }
    if (!seedConfig.empty() && server->Data().Get({"Config"}).is_null()) {
        std::ifstream in(seedConfig, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const auto config = nlohmann::json::parse(text.str(), nullptr, false);
        if (!in || config.is_discarded() || !server->Data().Seed({"Config"}, config, error))
            std::cerr << "grainfit-db: cannot seed /Config from " << seedConfig << "\n";
    }
    std::cout << "grainfit-db listening on " << server->Url() << std::endl;
    int received = 0;
    sigwait(&stopSignals, &received);
    std::cerr << "grainfit-db: stopping on signal " << received << "\n";
    server->Stop();
    return 0;
}
