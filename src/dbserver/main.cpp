// grainfit-db: the game's database served on its own, for a household or a club.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dbserver/CommandLine.h"
#include "dbserver/Server.h"

namespace {

// A bad flag or value.
int Fail(const std::string& message) {
    std::cerr << "grainfit-db: " << message << "\n" << dbserver::CommandLine::Usage();
    return 2;
}

// A file or folder that cannot be used: the same status whichever it is.
constexpr int UNUSABLE_FILE = 1;
int Unusable(const std::string& message) {
    std::cerr << "grainfit-db: " << message << "\n";
    return UNUSABLE_FILE;
}

// Lets the server hold as many connections as the system allows this process.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto command =
        dbserver::CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!command) return Fail(error);
    if (command->version) {
        std::cout << "grainfit-db " << GRAINFIT_VERSION << "\n";
        return 0;
    }
    if (command->help) {
        std::cout << dbserver::CommandLine::Usage();
        return 0;
    }
    dbserver::ServerOptions& options = command->options;
    const std::string& seedConfig = command->seedConfig;
    const std::string& secretFile = command->secretFile;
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
