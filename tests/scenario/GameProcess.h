// Runs the real game binary headless and talks to its automation console over pipes.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A fresh data folder for one run of the game, removed afterwards.
struct ScenarioDir {
    ScenarioDir();
    ~ScenarioDir();
    ScenarioDir(const ScenarioDir&) = delete;
    ScenarioDir& operator=(const ScenarioDir&) = delete;
    std::string str() const { return path.string(); }
    std::filesystem::path path;
};

class GameProcess {
public:
    // Starts `grainfit --headless --data-dir DIR` plus `args`, with `env` ("LANG=es_ES.UTF-8") added;
    // through `launcher` when one is given (its program and arguments before the game's); `program`
    // in place of the built game when one is given.
    GameProcess(const std::string& dataDir, std::vector<std::string> args = {}, std::vector<std::string> env = {},
                std::vector<std::string> launcher = {}, std::string program = {});
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // Sends one command and waits for its answer (a JSON object).
    nlohmann::json Send(const std::string& command);
    void SendNoWait(const std::string& command);
    // Closes the input and waits for the exit; returns the exit code.
    int Finish();
    void Kill();  // SIGKILL
    // Sends `signal` and waits for the exit; returns the exit code, 128 plus the signal, or -1 when
    // the game did not end within ten seconds (it is then killed).
    int Signal(int signal);
    std::string Stderr() const;  // what the game logged so far

private:
    int pid = -1, in = -1, out = -1;
    std::string errFile, buffer;
};

// Runs one whole script and returns the answers.
std::vector<nlohmann::json> RunScript(const std::string& dataDir, const std::vector<std::string>& lines,
                                      std::vector<std::string> env = {}, std::string* log = nullptr);
