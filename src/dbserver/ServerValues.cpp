/*
 * Checks server value markers and turns them into plain numbers. CheckServerValue decides which
 * marker shapes pass while a client value is normalized. ResolveServerValues later walks the value
 * of each write and replaces the markers in place, relying on that earlier check for the fields it
 * reads without testing them.
 */
#include "dbserver/ServerValues.h"

#include <cmath>

#include "dbserver/Messages.h"
#include "dbserver/Tree.h"

namespace dbserver {

namespace {

constexpr const char* MARKER = ".sv";

// Resolves the markers in value, found at path; depth is bounded by the stored form's.
bool Resolve(const Json& root, Path& path, Json& value, int64_t nowMs, std::string& why) {
    if (!value.is_object()) return true;
    // A marker is itself an object, so it must be recognised before the loop below would descend
    // into it.
    if (IsServerValue(value)) {
        const Json& what = value[MARKER];
        if (what.is_string()) {  // "timestamp", the only text Normalize lets through
            value = static_cast<double>(nowMs);
            return true;
        }
        // With 5 stored and an increment of 2 the result is 7; a stored string, bool or object
        // counts as 0, giving 2.
        const Json* stored = Find(root, path);
        double base = stored && stored->is_number() ? stored->get<double>() : 0.0;
        // Two finite doubles can still overflow: 1e308 plus 1e308 is infinite and is refused.
        double sum = base + what["increment"].get<double>();
        if (!std::isfinite(sum)) {
            why = msg::BAD_INCREMENT;
            return false;
        }
        value = sum;
        return true;
    }
    for (auto it = value.begin(); it != value.end(); ++it) {
        path.push_back(it.key());
        bool ok = Resolve(root, path, it.value(), nowMs, why);
        // Popped before ok is tested, so the shared path is restored on failure too.
        path.pop_back();
        if (!ok) return false;
    }
    return true;
}

}  // namespace

bool IsServerValue(const Json& value) {
    return value.is_object() && value.contains(MARKER);
}

bool CheckServerValue(const Json& marker, Json& out) {
    // A marker with a sibling key beside ".sv" is refused.
    if (!IsServerValue(marker) || marker.size() != 1) return false;
    const Json& what = marker[MARKER];
    if (what.is_string() && what.get_ref<const std::string&>() == "timestamp") {
        out = marker;
        return true;
    }
    if (!what.is_object() || what.size() != 1 || !what.contains("increment")) return false;
    const Json& n = what["increment"];
    if (!n.is_number() || !std::isfinite(n.get<double>())) return false;
    out = {{MARKER, {{"increment", n.get<double>()}}}};
    return true;
}

bool ResolveServerValues(const Json& root, std::vector<Write>& writes, int64_t nowMs,
                         std::string& why) {
    for (auto& w : writes) {
        // A copy, because Resolve pushes and pops keys on it. On failure the writes before this
        // one already hold their resolved numbers.
        Path path = w.path;
        if (!Resolve(root, path, w.value, nowMs, why)) return false;
    }
    return true;
}

}  // namespace dbserver
