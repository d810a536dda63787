/*
 * Sends each line, under one lock, to the installed sink or else to stderr with a prefix for its
 * level.
 */
#include "platform/services/Log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace engine::Log {

namespace {
std::mutex mutex;
std::function<void(Level, std::string_view)>& Sink() {
    // A function static is built at first use, so a line logged during static initialisation finds
    // it ready.
    static std::function<void(Level, std::string_view)> sink;
    return sink;
}
const char* Prefix(Level l) {
    switch (l) {
        case Level::Info: return "";
        case Level::Warning: return "warning: ";
        case Level::Error: return "error: ";
    }
    return "";
}
}  // namespace

void Write(Level level, std::string_view line) {
    std::lock_guard lock(mutex);  // the start-up worker thread logs too
    if (Sink()) {
        // Runs with the mutex held, which is not recursive: a sink must not log or call SetSink.
        Sink()(level, line);
        return;
    }
    std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(line.size()), line.data());
}

void Info(std::string_view line) { Write(Level::Info, line); }
void Warn(std::string_view line) { Write(Level::Warning, line); }
void Error(std::string_view line) { Write(Level::Error, line); }

void SetSink(std::function<void(Level, std::string_view)> sink) {
    std::lock_guard lock(mutex);
    Sink() = std::move(sink);
}

}  // namespace engine::Log
