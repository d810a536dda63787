#include "app/LocalDatabase.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"

namespace {
constexpr const char* READY = "grainfit-db listening on ";
constexpr int START_TIMEOUT_MS = 10000;

// The server's first line, or "" when it closes, says nothing usable, takes too long or `wake`
// is written to.
std::string ReadAddress(int fd, int wake, const std::atomic<bool>& stopping) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(START_TIMEOUT_MS);
    while (!stopping && line.find('\n') == std::string::npos && line.size() < 4096) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(left.count())) <= 0) continue;
        if (p[1].revents) return {};
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return {};
        line.append(buffer, static_cast<std::size_t>(n));
    }
    const auto at = line.find(READY);
    if (at == std::string::npos) return {};
    std::string address = line.substr(at + std::char_traits<char>::length(READY));
    address = address.substr(0, address.find_first_of("\r\n"));
    return address.rfind("http://127.0.0.1:", 0) == 0 ? address : std::string();
}
}  // namespace

void LocalDatabase::StopReporting() {
    stopping = true;
    if (wakeWrite >= 0) {
        const ssize_t woken = write(wakeWrite, "x", 1);
        (void)woken;  // a full pipe wakes the reader just as well
    }
    if (reader.joinable()) reader.join();
}

LocalDatabase::~LocalDatabase() {
    StopReporting();
    if (child > 0) {
        // One that never said it serves has acknowledged no write: it need not finish starting.
        kill(child, serving ? SIGTERM : SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    for (int fd : {output, wakeRead, wakeWrite})
        if (fd >= 0) close(fd);
}

void LocalDatabase::Start(engine::Engine& e, const std::string& program, const std::string& dataDir,
                          const std::string& rulesFile, const std::string& configFile,
                          std::function<void(std::string)> ready) {
    // One household's player: one event loop and two workers serve it, and each thread more
    // would hold its own stack and malloc arena for nothing.
    std::vector<std::string> args = {program, "--listen", "127.0.0.1:0", "--data", dataDir,
                                     "--rules", rulesFile, "--seed-config", configFile,
                                     "--threads", "1", "--workers", "2"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (access(program.c_str(), X_OK) != 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        engine::Log::Error("The game's own database (" + program + ") cannot start; playing offline");
        e.Post([ready] { ready({}); });
        return;
    }
    const pid_t parent = getpid();
    child = fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec: the server ends with the game.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(1);
        dup2(pipeFds[1], STDOUT_FILENO);
        // Nothing of the game's is held open by the server: not its input, not its files.
        const int none = open("/dev/null", O_RDONLY);
        if (none >= 0) dup2(none, STDIN_FILENO);
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd) close(fd);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        engine::Log::Error("The game's own database cannot start (no process); playing offline");
        e.Post([ready] { ready({}); });
        return;
    }
    output = pipeFds[0];
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) == 0) wakeRead = wake[0], wakeWrite = wake[1];
    // Its address comes on a thread of its own and reaches the game through the frame's queue;
    // it is not one of the engine's workers, so no start-up waits for it.
    reader = std::thread([this, &e, ready = std::move(ready)] {
        const std::string address = ReadAddress(output, wakeRead, stopping);
        serving = !address.empty();
        if (stopping) return;
        if (address.empty()) engine::Log::Error("The game's own database did not start; playing offline");
        e.Post([ready, address] { ready(address); });
    });
}
