#include "dbserver/RequestLimits.h"

#include <cmath>
#include <string>
#include <vector>

namespace dbserver {

std::optional<double> ParseTimeout(std::string_view text) {
    double scale = 0;
    if (text.size() > 3 && text.substr(text.size() - 3) == "min") {
        scale = 60000, text.remove_suffix(3);
    } else if (text.size() > 2 && text.substr(text.size() - 2) == "ms") {
        scale = 1, text.remove_suffix(2);
    } else if (text.size() > 1 && text.back() == 's') {
        scale = 1000, text.remove_suffix(1);
    } else {
        return std::nullopt;
    }
    // Digits with at most one point, nothing else: no sign, exponent, space or hex.
    if (text.size() > 20 || text.front() == '.' || text.back() == '.') return std::nullopt;
    size_t points = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    if (points > 1) return std::nullopt;
    double ms = std::stod(std::string(text)) * scale;
    if (!(ms > 0) || ms > static_cast<double>(MAX_READ_TIMEOUT_MS)) return std::nullopt;
    return ms;
}

std::optional<WriteBudget> ParseWriteSizeLimit(std::string_view text) {
    // Sized so each tier's write stays well inside its time target on a modest machine.
    if (text == "tiny") return WriteBudget{256u << 10, 10'000};
    if (text == "small") return WriteBudget{4u << 20, 100'000};
    if (text == "medium") return WriteBudget{16u << 20, 400'000};
    if (text == "large") return WriteBudget{64u << 20, 1'000'000};
    if (text == "unlimited") return WriteBudget{};
    return std::nullopt;
}

bool CountNodes(const Json& value, size_t limit, size_t& count) {
    std::vector<const Json*> todo{&value};  // no recursion: stored trees are shallow, bodies not
    while (!todo.empty()) {
        const Json* node = todo.back();
        todo.pop_back();
        if (node->is_null()) continue;
        if (++count > limit) return false;
        if (node->is_object() || node->is_array())
            for (const auto& child : *node) todo.push_back(&child);
    }
    return true;
}

}  // namespace dbserver
