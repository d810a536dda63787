// JSON text in and out: the hosted database's compact and pretty forms, and its error bodies.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace dbserver {

using Json = nlohmann::json;

struct TextStyle {
    bool pretty = false;       // "k" : v on indented lines, closing newline
    bool denseArrays = false;  // objects with mostly dense integer keys as arrays
};

// Parses client text strictly (no comments); nullopt when it is not one JSON value.
std::optional<Json> ParseJson(std::string_view text);
// Writes a value; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
std::string ToText(const Json& value, TextStyle style = {});
// The pretty error body every error answer carries.
std::string ErrorBody(std::string_view message);
// "L:C" (1-based line and byte column) of the first object key in valid JSON text that is not a
// valid key; keys of the outermost object are skipped when they are paths (a PATCH body), and
// ".sv", which marks a server value.
std::string BadKeyPosition(std::string_view text, bool topLevelKeysArePaths);
// Quotes and escapes one string as JSON.
std::string QuoteJson(std::string_view text);

}  // namespace dbserver
