#include "core/ConfigGame.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace VantroGame {

namespace {
template <class T>
void Read(const nlohmann::json& j, const char* key, T& out) {
    if (auto it = j.find(key); it != j.end() && !it->is_null()) it->get_to(out);
}

// A whole number that fits; anything else fails the parse (a plain conversion of 1e30 would be
// undefined behaviour).
void Read(const nlohmann::json& j, const char* key, int& out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    constexpr double LOW = std::numeric_limits<int>::min(), HIGH = std::numeric_limits<int>::max();
    double v = 0;
    if (it->is_number_unsigned())
        v = it->get<std::uint64_t>() > static_cast<std::uint64_t>(HIGH) ? HIGH + 1 : it->get<std::uint64_t>();
    else if (it->is_number_integer())
        v = static_cast<double>(it->get<std::int64_t>());
    else if (it->is_number_float())
        v = it->get<double>();
    else
        throw std::invalid_argument(std::string(key) + " is not a number");
    if (!std::isfinite(v) || v != std::trunc(v) || v < LOW || v > HIGH)
        throw std::out_of_range(std::string(key) + " is not a whole number in range");
    out = static_cast<int>(v);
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
