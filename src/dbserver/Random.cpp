/*
 * Draws bytes from the kernel's random generator and turns bytes into hex text and back. Failure
 * is reported by a false return: a failed draw may leave the buffer partly filled, while a failed
 * decode leaves its output untouched.
 */
#include "dbserver/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace dbserver {

bool RandomBytes(void* out, size_t size) {
    // The kernel's generator: it blocks only until it is seeded, once per boot.
    auto* bytes = static_cast<unsigned char*>(out);
    while (size > 0) {
        // A call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // carries on from the bytes already written.
        const ssize_t got = getrandom(bytes, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

std::string ToHex(std::string_view bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: a negative char would index before the table. 0xAF gives "af".
    for (unsigned char c : bytes) out += HEX[c >> 4], out += HEX[c & 15];
    return out;
}

bool FromHex(std::string_view hex, std::string& bytes) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return false;
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    bytes = std::move(out);
    return true;
}

}  // namespace dbserver
