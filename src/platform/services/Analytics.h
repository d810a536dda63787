// The analytics event sink: one JSON line per event in a file of the data folder.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Analytics {
public:
    // Appends to `file`; without a file, events are only kept for TakeRecent.
    bool Open(const std::string& file);
    void SetClock(std::function<double()> seconds) { clock = std::move(seconds); }

    void SetCollectionEnabled(bool enabled) { collecting = enabled; }
    bool CollectionEnabled() const { return collecting; }
    void SetUserId(std::string id) { userId = std::move(id); }
    const std::string& UserId() const { return userId; }
    void SetSessionDurations(double minimumSeconds, double timeoutSeconds);
    double MinimumSessionSeconds() const { return minimumSession; }
    double SessionTimeoutSeconds() const { return sessionTimeout; }

    void LogEvent(std::string_view name);
    // Names of the events logged since the last call.
    std::vector<std::string> TakeRecent();

private:
    std::ofstream out;
    std::function<double()> clock;
    bool collecting = true;
    std::string userId;
    double minimumSession = 10, sessionTimeout = 1800;
    std::vector<std::string> recent;
};

}  // namespace engine
