// The realtime database the game carries: with no other database configured it runs grainfit-db
// (the same server, built beside the game) on loopback, with its data beside the settings store.
// It runs as a child process, so its server and the TLS stack never weigh on the game's start.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace engine {
class Engine;
}

class LocalDatabase {
public:
    LocalDatabase() = default;
    ~LocalDatabase();  // stops the server and waits for it: best after the game's connections closed
    LocalDatabase(const LocalDatabase&) = delete;
    LocalDatabase& operator=(const LocalDatabase&) = delete;

    // Starts `program` serving the data folder `dataDir` (its `database.sqlite` and the key that
    // signs players in) under `rulesFile`, seeding /Config from `configFile` when it has none;
    // `ready` gets its root address ("" when it cannot serve) on the main thread, at the start of
    // a frame. No frame waits for it.
    void Start(engine::Engine& engine, const std::string& program, const std::string& dataDir,
               const std::string& rulesFile, const std::string& configFile,
               std::function<void(std::string)> ready);

    // No address reaches the engine after this; call it before the engine goes.
    void StopReporting();

private:
    pid_t child = -1;
    int output = -1;  // the read end of the child's standard output
    int wakeRead = -1, wakeWrite = -1;  // written to when the reader should give up
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<bool> serving{false};
};
