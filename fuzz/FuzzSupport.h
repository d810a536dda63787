// What the fuzz targets share: a check that aborts with a message, a quiet log, and a whole game
// engine with real services over a copy of the resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/services/ServiceSet.h"

// Aborts (so libFuzzer keeps the input) when a reader broke its promise.
#define FUZZ_CHECK(cond)                                                                                \
    do {                                                                                                \
        if (!(cond)) FuzzFail(__FILE__, __LINE__, #cond);                                               \
    } while (false)
[[noreturn]] void FuzzFail(const char* file, int line, const char* what);

// Every log line goes nowhere: the readers log on every bad input, and the fuzzer reads millions.
void QuietLog();

std::string AsText(const std::uint8_t* data, std::size_t size);

// A folder of its own under /dev/shm (else the temp folder), removed at exit.
std::filesystem::path ScratchDir(const std::string& name);

// An engine with the services of a headless run: the store in `dataDir`, the resources at `resources`.
struct FuzzWorld {
    FuzzWorld(const std::filesystem::path& resources, const std::filesystem::path& dataDir);
    ~FuzzWorld();
    void Frames(int n);  // frames of 1/60 s
    engine::ServiceSet set;
    std::unique_ptr<engine::Engine> engine;
};
