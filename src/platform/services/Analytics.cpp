/*
 * Collects event names in memory and, once a file is open, also appends each as a JSON line.
 * Turning collection off stops both.
 */
#include "platform/services/Analytics.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/services/Log.h"

namespace engine {

bool Analytics::Open(const std::string& file) {
    std::error_code ec;
    // An error here is not checked, since the open below fails if the folder is missing.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    out.open(file, std::ios::app);
    if (!out) Log::Error("Analytics: cannot write " + file + "; events are kept in memory only");
    return static_cast<bool>(out);
}

void Analytics::SetSessionDurations(double minimumSeconds, double timeoutSeconds) {
    minimumSession = minimumSeconds;
    sessionTimeout = timeoutSeconds;
}

// `recent` grows until TakeRecent empties it. Without a clock the time is written as 0.
void Analytics::LogEvent(std::string_view name) {
    if (!collecting) return;
    recent.emplace_back(name);
    if (!out) return;
    nlohmann::ordered_json line = {{"event", name}, {"time", clock ? clock() : 0.0}};
    if (!userId.empty()) line["userId"] = userId;
    out << line.dump() << '\n';
    // Flushed per event, so lines do not wait in the stream's buffer if the process dies.
    out.flush();
}

std::vector<std::string> Analytics::TakeRecent() {
    std::vector<std::string> taken;
    taken.swap(recent);
    return taken;
}

}  // namespace engine
