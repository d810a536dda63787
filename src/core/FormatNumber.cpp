/*
 * Writes an integer in comma-separated groups of three digits.
 */
#include "core/FormatNumber.h"

std::string FormatNumber(int value) {
    // Widened before negating, since -INT_MIN does not fit an int.
    const std::string digits = std::to_string(value < 0 ? -static_cast<long long>(value) : value);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
