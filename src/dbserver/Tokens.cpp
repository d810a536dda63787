/*
 * Makes and checks tokens that carry the uid in clear, followed by its HMAC-SHA256 in hex. Issue
 * and Verify both rely on Sign, so checking a token takes the key alone and no list of issued
 * ones. An empty key turns both off.
 */
#include "dbserver/Tokens.h"

#include <nettle/hmac.h>

#include "dbserver/Path.h"

namespace dbserver {

std::string Tokens::Sign(std::string_view uid) const {
    hmac_sha256_ctx context;
    hmac_sha256_set_key(&context, key_.size(), reinterpret_cast<const uint8_t*>(key_.data()));
    hmac_sha256_update(&context, uid.size(), reinterpret_cast<const uint8_t*>(uid.data()));
    uint8_t mac[SHA256_DIGEST_SIZE];
    hmac_sha256_digest(&context, sizeof mac, mac);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    // High half first: the byte 0xaf becomes "af", and the 32 bytes give 64 characters.
    for (uint8_t b : mac) out += HEX[b >> 4], out += HEX[b & 15];
    return out;
}

std::string Tokens::Issue(std::string_view uid) const {
    if (key_.empty() || !IsValidKey(uid) || uid.size() > MAX_KEY_BYTES) return {};
    return std::string(uid) + "." + Sign(uid);  // '.' never occurs in a key
}

std::optional<std::string> Tokens::Verify(std::string_view token) const {
    // The signature holds no dot, so the last one is the separator.
    size_t dot = token.rfind('.');
    if (key_.empty() || dot == std::string_view::npos) return std::nullopt;
    std::string_view uid = token.substr(0, dot), signature = token.substr(dot + 1);
    if (!IsValidKey(uid)) return std::nullopt;
    std::string expected = Sign(uid);
    // Equal lengths keep the loop below within both strings.
    if (signature.size() != expected.size()) return std::nullopt;
    unsigned char diff = 0;  // compare in constant time
    for (size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(signature[i] ^ expected[i]);
    if (diff != 0) return std::nullopt;
    return std::string(uid);
}

}  // namespace dbserver
