#include "dbserver/Tokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "dbserver/Path.h"

namespace dbserver {

std::string Tokens::Sign(std::string_view uid) const {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
         reinterpret_cast<const unsigned char*>(uid.data()), uid.size(), mac, &length);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) out += HEX[mac[i] >> 4], out += HEX[mac[i] & 15];
    return out;
}

std::string Tokens::Issue(std::string_view uid) const {
    if (key_.empty() || !IsValidKey(uid) || uid.size() > MAX_KEY_BYTES) return {};
    return std::string(uid) + "." + Sign(uid);  // '.' never occurs in a key
}

std::optional<std::string> Tokens::Verify(std::string_view token) const {
    size_t dot = token.rfind('.');
    if (key_.empty() || dot == std::string_view::npos) return std::nullopt;
    std::string_view uid = token.substr(0, dot), signature = token.substr(dot + 1);
    if (!IsValidKey(uid)) return std::nullopt;
    std::string expected = Sign(uid);
    if (signature.size() != expected.size()) return std::nullopt;
    unsigned char diff = 0;  // compare in constant time
    for (size_t i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(signature[i] ^ expected[i]);
    if (diff != 0) return std::nullopt;
    return std::string(uid);
}

}  // namespace dbserver
