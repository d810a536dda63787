/*
 * Turns JSON text into values and values back into text, compact or indented, and finds where a
 * refused key stands in the source. Writing is one recursive walk that appends to a single string,
 * with strings and keys quoted by one helper and numbers formatted by another. When the style asks
 * for dense arrays, an object whose keys are mostly small indexes is written as an array with
 * nulls in the gaps. Parsing reports failure as an empty optional. The functions share no mutable
 * state.
 */
#include "dbserver/JsonText.h"

#include "dbserver/Path.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace dbserver {

namespace {

constexpr double MAX_EXACT = 9007199254740992.0;  // 2^53: integers up to it print without a point

// A whole double loses its fraction, so 3.0 prints as 3; the range test comes before the cast
// because converting an out-of-range double to int64_t is undefined.
std::string NumberText(const Json& v) {
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= MAX_EXACT)
            return std::to_string(static_cast<int64_t>(d));
        if (!std::isfinite(d)) return "null";
    }
    return v.dump();
}

// A key that reads as an array index: "0" or digits without a leading zero, below 2^31.
std::optional<uint32_t> IndexKey(const std::string& key) {
    // Ten digits are enough for 2147483647 and keep n from overflowing. Refusing leading zeros
    // means "1" and "01" can't claim the same slot.
    if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
    uint64_t n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<uint32_t>(n);
}

// More than half of the slots 0..max filled, every key an index: the hosted form shows an array.
bool RendersAsArray(const Json& obj) {
    if (obj.empty()) return false;
    uint64_t maxKey = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        auto k = IndexKey(it.key());
        if (!k) return false;
        if (*k > maxKey) maxKey = *k;
    }
    // Keys 0, 1 and 4 give 6 > 5, an array with two nulls; keys 0 and 3 give 4 > 4, so it stays an
    // object. This also keeps the slot count below twice the number of entries.
    return 2 * static_cast<uint64_t>(obj.size()) > maxKey + 1;
}

void Indent(std::string& out, int depth) {
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

void Write(std::string& out, const Json& v, const TextStyle& style, int depth) {
    const bool pretty = style.pretty;
    if (v.is_object() && style.denseArrays && RendersAsArray(v)) {
        std::vector<const Json*> slots;
        for (auto it = v.begin(); it != v.end(); ++it) {
            size_t i = *IndexKey(it.key());
            // Keys may come out of numeric order, since "10" sorts before "2" as text, so the list
            // grows on demand and unfilled slots stay null.
            if (slots.size() <= i) slots.resize(i + 1, nullptr);
            slots[i] = &it.value();
        }
        static const Json NULL_VALUE;
        out += '[';
        for (size_t i = 0; i < slots.size(); ++i) {
            if (i) out += ',';
            if (pretty) out += '\n', Indent(out, depth + 1);
            Write(out, slots[i] ? *slots[i] : NULL_VALUE, style, depth + 1);
        }
        if (pretty) out += '\n', Indent(out, depth);
        out += ']';
        return;
    }
    if (v.is_object() || v.is_array()) {
        const bool obj = v.is_object();
        if (v.empty()) {
            out += obj ? (pretty ? "{ }" : "{}") : (pretty ? "[ ]" : "[]");
            return;
        }
        out += obj ? '{' : '[';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            if (pretty) out += '\n', Indent(out, depth + 1);
            if (obj) {
                out += QuoteJson(it.key());
                out += pretty ? " : " : ":";
            }
            Write(out, it.value(), style, depth + 1);
        }
        if (pretty) out += '\n', Indent(out, depth);
        out += obj ? '}' : ']';
        return;
    }
    if (v.is_string()) {
        out += QuoteJson(v.get_ref<const std::string&>());
        return;
    }
    if (v.is_number()) {
        out += NumberText(v);
        return;
    }
    out += v.dump();  // null and booleans
}

}  // namespace

std::optional<Json> ParseJson(std::string_view text) {
    // The parser takes a NUL byte for the end of the text: "1\0junk" would read as 1.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Json v = Json::parse(text.begin(), text.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

// Gives "line:column" of the first refused key's opening quote, both counted from 1 and the column
// in bytes; "1:1" when none is found.
std::string BadKeyPosition(std::string_view text, bool topLevelKeysArePaths) {
    int line = 1, depth = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n')
            line++, lineStart = i + 1;
        else if (c == '{' || c == '[')
            depth++;
        else if (c == '}' || c == ']')
            depth--;
        if (c != '"') continue;
        // Skips the whole string, so braces and newlines inside it aren't counted; a backslash
        // takes the next character with it, so an escaped quote doesn't end the string.
        size_t start = i++;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        size_t next = text.find_first_not_of(" \t\r\n", i + 1);
        bool isKey = next != std::string_view::npos && text[next] == ':';
        if (!isKey || (topLevelKeysArePaths && depth == 1)) continue;
        // Parsing the quoted slice decodes its escapes, so the check sees the real key.
        auto key = ParseJson(text.substr(start, i + 1 - start));
        if (key && key->is_string()) {
            const auto& k = key->get_ref<const std::string&>();
            if (!IsValidKey(k) && k != ".sv")  // a server value's marker is not a bad key
                return std::to_string(line) + ":" + std::to_string(start - lineStart + 1);
        }
    }
    return "1:1";
}

std::string QuoteJson(std::string_view text) {
    // Invalid UTF-8 becomes the replacement character; the default handler would throw.
    return Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string ToText(const Json& value, TextStyle style) {
    std::string out;
    Write(out, value, style, 0);
    if (style.pretty) out += '\n';
    return out;
}

std::string ErrorBody(std::string_view message) {
    return "{\n  \"error\" : " + QuoteJson(message) + "\n}\n";
}

}  // namespace dbserver
