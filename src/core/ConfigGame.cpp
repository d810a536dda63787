/*
 * Converts the remote configuration between JSON and its structs through the from_json and to_json
 * hooks that nlohmann::json finds by argument type. Both readers go through Read, which leaves a
 * field untouched when its key is missing or null, so the values the struct already holds act as
 * the defaults. Int fields pick the stricter int overload, and the others use the template, which
 * relies on the library's own conversion.
 */
#include "core/ConfigGame.h"

#include <climits>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "platform/services/JsonRead.h"

namespace VantroGame {

namespace {
// A member of the wrong type, or a number outside an int, throws; the caller falls back on defaults.
void Read(const nlohmann::json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    // 2.5 counts as a fraction and ends in the throw below, while 3.0 goes on to Integer with the
    // limits of an int.
    const bool fraction = it->is_number_float() && it->get<double>() != std::trunc(it->get<double>());
    const auto v = fraction ? std::nullopt : engine::JsonRead::Integer(*it, INT_MIN, INT_MAX);
    if (!v) throw std::invalid_argument(std::string("\"") + key + "\" is not a whole number within an int");
    out = static_cast<int>(*v);
}

template <class T>
void Read(const nlohmann::json& j, const char* key, T& out) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(out);
}

}  // namespace

void from_json(const nlohmann::json& j, VantroApp& app) {
    Read(j, "appPackage", app.appPackage);
    Read(j, "appId", app.appId);
    Read(j, "appIcon", app.appIcon);
    Read(j, "appName", app.appName);
}

void to_json(nlohmann::json& j, const VantroApp& app) {
    j = {{"appPackage", app.appPackage}, {"appId", app.appId}, {"appIcon", app.appIcon}, {"appName", app.appName}};
}

void from_json(const nlohmann::json& j, ConfigGame& c) {
    Read(j, "Admob_Ads", c.Admob_Ads);
    Read(j, "Nimbo_Ads", c.Nimbo_Ads);
    Read(j, "Mode_Ads", c.Mode_Ads);
    Read(j, "Pause_Ads", c.Pause_Ads);
    Read(j, "Over_Ads", c.Over_Ads);
    Read(j, "Replay_Ads", c.Replay_Ads);
    Read(j, "Time_Ads", c.Time_Ads);
    Read(j, "Banner_Ads", c.Banner_Ads);
    Read(j, "Display_Ads", c.Display_Ads);
    Read(j, "MoreGame", c.MoreGame);
}

}  // namespace VantroGame
