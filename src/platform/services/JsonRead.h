// Reads of single values from outside JSON that never throw: a value of the wrong type or out of
// range gives nothing, so the reader can log and keep its default.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace engine::JsonRead {

// A number within [min, max]; a fraction is cut toward zero.
std::optional<long long> Integer(const nlohmann::json& v, long long min, long long max);
// A finite number within [min, max].
std::optional<double> Number(const nlohmann::json& v, double min, double max);
std::optional<std::string> Text(const nlohmann::json& v);

// JSON text that never throws: invalid UTF-8 in a string shows as U+FFFD.
std::string Dump(const nlohmann::json& v);
std::string Dump(const nlohmann::ordered_json& v);

}  // namespace engine::JsonRead
