/*
 * Ranks JSON values and object keys for sorting and filtering. Values are placed by type first and
 * compared by content only when both are numbers or both strings, so many different values tie and
 * a caller needing a full order must break ties by key. Keys are tried as integers first: "9"
 * comes before "10", and both before "a".
 */
#include "dbserver/Ordering.h"

#include <limits>

namespace dbserver {

namespace {

int Rank(const Json* v) {
    if (!v || v->is_null()) return 0;
    if (v->is_boolean()) return v->get<bool>() ? 2 : 1;
    if (v->is_number()) return 3;
    if (v->is_string()) return 4;
    return 5;
}

template <typename T>
int Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::optional<int32_t> Int32Key(std::string_view key) {
    std::string_view digits = key;
    bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.remove_prefix(1);
    // Ten digits are enough for 2147483647 and keep n far inside int64_t, so the range test below
    // sees the true number.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    if (digits[0] == '0' && (digits.size() > 1 || negative)) return std::nullopt;  // "01", "-0"
    int64_t n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (negative) n = -n;
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(n);
}

int CompareValues(const Json* a, const Json* b) {
    int ra = Rank(a), rb = Rank(b);
    if (ra != rb) return Sign(ra, rb);
    // Both sides are read as double, so large integers beyond 2^53 can tie although they differ.
    if (ra == 3) return Sign(a->get<double>(), b->get<double>());
    if (ra == 4) return Sign(a->get_ref<const std::string&>(), b->get_ref<const std::string&>());
    return 0;
}

int CompareKeys(std::string_view a, std::string_view b) {
    auto ia = Int32Key(a), ib = Int32Key(b);
    if (ia && ib) return Sign(*ia, *ib);
    if (ia) return -1;
    if (ib) return 1;
    return Sign(a, b);
}

}  // namespace dbserver
