/*
 * Starts the game as a child process with its standard input and output on two pipes and its
 * standard error in a log file. A command goes out as one line and an answer comes back as one
 * line of JSON, with surplus bytes kept in a buffer between calls. Finish, Kill and Signal each
 * reap the child and set pid to -1, after which no more commands can be sent and the destructor
 * has only the log to delete.
 */
#include "scenario/GameProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

ScenarioDir::ScenarioDir() {
    static std::atomic<int> n{0};
    path = std::filesystem::temp_directory_path() /
           ("grainfit-scenario-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    // Process ids are reused, so a folder of the same name may be left from an earlier run.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
}

ScenarioDir::~ScenarioDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

GameProcess::GameProcess(const std::string& dataDir, std::vector<std::string> args, std::vector<std::string> env,
                         std::vector<std::string> launcher, std::string program) {
    static std::atomic<int> n{0};
    errFile = "/tmp/grainfit-scenario-" + std::to_string(getpid()) + "-" + std::to_string(n++) + ".log";
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&fa, fromChild[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // If the child kept its own copy of this write end, closing the parent's in Finish would never
    // give it end of input.
    posix_spawn_file_actions_addclose(&fa, toChild[1]);
    posix_spawn_file_actions_addclose(&fa, fromChild[0]);

    std::vector<std::string> argv = launcher;
    argv.insert(argv.end(), {program.empty() ? GRAINFIT_BINARY : program, "--headless", "--data-dir", dataDir});
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    // The pointers are taken only once argv is complete, because a later insertion could move the
    // strings.
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        bool replaced = false;
        // An inherited variable is dropped when `env` names it too: LANG=es_ES.UTF-8 replaces any
        // LANG of the parent. With both present, which one getenv finds would be unspecified.
        for (const auto& extra : env)
            if (s.substr(0, s.find('=')) == extra.substr(0, extra.find('='))) replaced = true;
        if (!replaced) envStrings.push_back(s);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    std::vector<char*> cenv;
    for (auto& e : envStrings) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    // posix_spawn does not search PATH, so the first argument, be it launcher or game, must be a
    // path.
    if (posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data()) != 0)
        throw std::runtime_error("cannot start the game");
    posix_spawn_file_actions_destroy(&fa);
    close(toChild[0]);
    // While the parent held this write end, read() in Send would block forever after the game's
    // death instead of returning 0.
    close(fromChild[1]);
    in = toChild[1];
    out = fromChild[0];
}

GameProcess::~GameProcess() {
    if (pid > 0) Kill();
    std::remove(errFile.c_str());
}

void GameProcess::SendNoWait(const std::string& command) {
    const std::string line = command + "\n";
    if (write(in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) throw std::runtime_error("write");
}

nlohmann::json GameProcess::Send(const std::string& command) {
    SendNoWait(command);
    for (;;) {
        // Takes the oldest unread line, whichever command it answers, so an answer left over from
        // SendNoWait comes out first.
        const auto nl = buffer.find('\n');
        if (nl != std::string::npos) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return nlohmann::json::parse(line);
        }
        char chunk[65536];
        const ssize_t got = read(out, chunk, sizeof chunk);
        if (got <= 0) throw std::runtime_error("the game ended before answering \"" + command + "\"");
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

int GameProcess::Finish() {
    // End of input is what asks the game to leave; the wait below has no time limit.
    close(in);
    in = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    close(out);
    // A game ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void GameProcess::Kill() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    if (in >= 0) close(in);
    close(out);
    in = -1;
}

int GameProcess::Signal(int signal) {
    kill(pid, signal);
    int status = 0;
    // A game that ignores the signal is killed after ten seconds rather than hanging the test.
    int waited = 0;
    // WNOHANG returns 0 while the game still runs; 1000 polls 10 ms apart make the ten seconds.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (++waited == 1000) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            status = -1;
            break;
        }
        usleep(10000);
    }
    pid = -1;
    if (in >= 0) close(in);
    close(out);
    in = -1;
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string GameProcess::Stderr() const {
    std::ifstream f(errFile);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<nlohmann::json> RunScript(const std::string& dataDir, const std::vector<std::string>& lines,
                                      std::vector<std::string> env, std::string* log) {
    GameProcess game(dataDir, {}, std::move(env));
    std::vector<nlohmann::json> answers;
    for (const auto& l : lines) answers.push_back(game.Send(l));
    game.Finish();
    // Read after the exit, so the log is complete, and before `game` is destroyed, which deletes
    // the file.
    if (log) *log = game.Stderr();
    return answers;
}
