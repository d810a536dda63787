#include "platform/services/JsonRead.h"

#include <cmath>
#include <cstdint>

namespace engine::JsonRead {

std::optional<long long> Integer(const nlohmann::json& v, long long min, long long max) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (max < 0 || u > static_cast<std::uint64_t>(max) || static_cast<long long>(u) < min) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < min || i > max) return std::nullopt;
        return i;
    }
    if (v.is_number_float()) {
        const double d = std::trunc(v.get<double>());
        // Checked as a double first, so a huge value never reaches the integer conversion.
        if (!std::isfinite(d) || d < -0x1p63 || d >= 0x1p63) return std::nullopt;
        const auto i = static_cast<long long>(d);
        if (i < min || i > max) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

std::optional<double> Number(const nlohmann::json& v, double min, double max) {
    if (!v.is_number()) return std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < min || d > max) return std::nullopt;
    return d;
}

std::optional<std::string> Text(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
}

std::string Dump(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

std::string Dump(const nlohmann::ordered_json& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace engine::JsonRead
