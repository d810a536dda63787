// Reads of single values from outside JSON that never throw: a value of the wrong type or out of
// range gives nothing, so the reader can log and keep its default.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::JsonRead {

// A number within [min, max]; a fraction is cut toward zero.
std::optional<long long> Integer(const nlohmann::json& v, long long min, long long max);
// A finite number within [min, max].
std::optional<double> Number(const nlohmann::json& v, double min, double max);
std::optional<std::string> Text(const nlohmann::json& v);

// Outside JSON text parsed without building anything nested deeper than `maxDepth` objects and
// arrays (the outermost one is level 1): a deeper text, like an invalid one, gives nothing and says
// why in `why`. The value it gives can then be copied, dumped and freed without deep recursion.
std::optional<nlohmann::json> Parse(std::string_view text, int maxDepth, std::string& why);
// The same, also giving the member names of the objects at `keysDepth` in the order of the text
// (a repeated name each time). Cheaper than an ordered tree, whose every member costs a search.
std::optional<nlohmann::json> Parse(std::string_view text, int maxDepth, std::string& why, int keysDepth,
                                    std::vector<std::string>& keys);

// JSON text that never throws: invalid UTF-8 in a string shows as U+FFFD.
std::string Dump(const nlohmann::json& v);
std::string Dump(const nlohmann::ordered_json& v);

}  // namespace engine::JsonRead
