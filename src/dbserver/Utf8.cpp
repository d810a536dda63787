/*
 * Reads four hex digits of either case as one number, so "00e9" gives 233.
 */
#include "dbserver/Utf8.h"

namespace dbserver {

long Hex4(std::string_view text, size_t at) {
    // The offset is compared first, because the subtraction would wrap if it lay past the end.
    if (at > text.size() || text.size() - at < 4) return -1;
    long value = 0;
    for (size_t k = at; k < at + 4; ++k) {
        char h = text[k];
        int d = h >= '0' && h <= '9'   ? h - '0'
                : h >= 'a' && h <= 'f' ? h - 'a' + 10
                : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                       : -1;
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

}  // namespace dbserver
