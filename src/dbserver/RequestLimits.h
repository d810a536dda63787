// What one request may cost: a read's timeout= and a write's writeSizeLimit=.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dbserver/JsonText.h"

namespace dbserver {

inline constexpr int64_t MAX_READ_TIMEOUT_MS = 15 * 60 * 1000;

// A timeout= value ("300ms", "3s", "1.5min") in ms; nullopt when malformed, not above zero or
// over 15 minutes.
std::optional<double> ParseTimeout(std::string_view text);

// How much one write may touch: bytes of its body and nodes replaced, removed or added.
struct WriteBudget {
    size_t bytes = SIZE_MAX;
    size_t nodes = SIZE_MAX;
};

// The budget a writeSizeLimit= names (tiny, small, medium, large, unlimited); nullopt for any
// other text.
std::optional<WriteBudget> ParseWriteSizeLimit(std::string_view text);
// Adds the nodes of value (itself and everything below it) to count, stopping once count is
// over limit; true while count stays within it.
bool CountNodes(const Json& value, size_t limit, size_t& count);

}  // namespace dbserver
