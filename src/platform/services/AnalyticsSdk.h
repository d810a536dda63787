// Desktop stand-in for the analytics SDK: its dependency check, which completes on a worker thread,
// and the analytics calls, which go to the event sink.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Engine;

enum class DependencyStatus {
    Available = 0,
    UnavailableDisabled = 1,
    UnavailableInvalid = 2,
    UnavailableMissingDependency = 3,
    UnavailablePermission = 4,
    UnavailableUpdaterequired = 5,
    UnavailableUpdating = 6,
    UnavailableOther = 7,
};

std::string_view DependencyStatusName(DependencyStatus status);

namespace AnalyticsSdk {
// Checks on a worker thread that the event log can be written; `then` gets the status on the main
// thread at the start of a frame.
void CheckAndFixDependenciesAsync(Engine& engine, std::function<void(DependencyStatus)> then);

void SetAnalyticsCollectionEnabled(bool enabled);
void SetUserId(const std::string& id);
void SetMinimumSessionDuration(double seconds);
void SetSessionTimeoutDuration(double seconds);
void LogEvent(std::string_view name);
}  // namespace AnalyticsSdk

}  // namespace engine
