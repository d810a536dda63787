#include "dbserver/Profiles.h"

#include <cstdint>
#include <vector>

#include "dbserver/Path.h"
#include "dbserver/Random.h"
#include "dbserver/Utf8.h"

namespace dbserver {

namespace {

// Unicode's White_Space characters, and the byte-order mark that editors leave in front.
bool IsSpace(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0d) || cp == 0x20 || cp == 0x85 || cp == 0xa0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200a) || cp == 0x2028 || cp == 0x2029 || cp == 0x202f ||
           cp == 0x205f || cp == 0x3000 || cp == 0xfeff;
}

// Control characters, and the line and paragraph separators, which would break a name's row.
bool IsControl(uint32_t cp) {
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029;
}

}  // namespace

std::string NewPlayerId() {
    uint64_t random = 0;
    if (!RandomBytes(&random, sizeof random)) return {};
    // The first digit 1 to 9, so every id has the same length read as text or as a number.
    constexpr uint64_t LOW = 100000000000000ull, SPAN = 900000000000000ull;
    static_assert(LOW * 10 == LOW + SPAN && PLAYER_ID_DIGITS == 15);
    return std::to_string(LOW + random % SPAN);  // the bias of the modulo is under 1e-4
}

bool IsPlayerId(std::string_view id) {
    if (id.size() != PLAYER_ID_DIGITS || id[0] == '0') return false;
    for (char c : id)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::string> CleanDisplayName(std::string_view raw, std::string& why) {
    if (!IsValidUtf8(raw)) {
        why = "The name is not valid UTF-8 text.";
        return std::nullopt;
    }
    const std::u32string cps = engine::Utf8::Decode(raw);
    size_t first = 0, last = cps.size();
    while (first < last && IsSpace(cps[first])) ++first;
    while (last > first && IsSpace(cps[last - 1])) --last;
    if (first == last) {
        why = "The name is empty.";
        return std::nullopt;
    }
    size_t units = 0;
    for (size_t i = first; i < last; ++i) units += cps[i] >= 0x10000 ? 2 : 1;
    if (units > MAX_NAME_UNITS) {
        why = "The name is longer than " + std::to_string(MAX_NAME_UNITS) + " characters.";
        return std::nullopt;
    }
    std::string name;
    for (size_t i = first; i < last; ++i) {
        if (IsControl(cps[i])) {
            why = "The name holds a control character.";
            return std::nullopt;
        }
        engine::Utf8::Append(name, cps[i]);
    }
    return name;
}

}  // namespace dbserver
