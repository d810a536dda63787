/*
 * Forwards free-function analytics calls to the sink of the current engine, looked up again at
 * each call. Without an engine, services or sink, those calls do nothing. The dependency check
 * instead takes its engine as an argument and runs on a worker.
 */
#include "platform/services/AnalyticsSdk.h"

#include <unistd.h>

#include "platform/engine/Engine.h"
#include "platform/services/Analytics.h"
#include "platform/services/Services.h"

namespace engine {

// The switch has no default, so compilers can warn about an unhandled enumerator; the last return
// covers values outside the enum.
std::string_view DependencyStatusName(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissingDependency: return "UnavailableMissingDependency";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

namespace {
Analytics* Sink() {
    if (!Engine::HasCurrent() || !Engine::Current().HasServices()) return nullptr;
    return Engine::Current().GetServices().analytics;
}
}  // namespace

namespace AnalyticsSdk {

void CheckAndFixDependenciesAsync(Engine& engine, std::function<void(DependencyStatus)> then) {
    // The path is copied on the calling thread and captured by value, so the worker does not touch
    // the services.
    const std::string dir = engine.HasServices() ? engine.GetServices().dataDir : std::string();
    engine.RunAsync<DependencyStatus>(
        [dir] {
            if (dir.empty()) return DependencyStatus::UnavailableOther;
            // Tests whether the folder is writable and opens no file.
            return access(dir.c_str(), W_OK) == 0 ? DependencyStatus::Available : DependencyStatus::UnavailablePermission;
        },
        std::move(then));
}

void SetAnalyticsCollectionEnabled(bool enabled) {
    if (auto* a = Sink()) a->SetCollectionEnabled(enabled);
}
void SetUserId(const std::string& id) {
    if (auto* a = Sink()) a->SetUserId(id);
}
void SetMinimumSessionDuration(double seconds) {
    // The sink sets both durations at once, so the other is read and passed back: a minimum of 5
    // with a timeout of 1800 gives (5, 1800).
    if (auto* a = Sink()) a->SetSessionDurations(seconds, a->SessionTimeoutSeconds());
}
void SetSessionTimeoutDuration(double seconds) {
    if (auto* a = Sink()) a->SetSessionDurations(a->MinimumSessionSeconds(), seconds);
}
void LogEvent(std::string_view name) {
    if (auto* a = Sink()) a->LogEvent(name);
}

}  // namespace AnalyticsSdk
}  // namespace engine
