// Sign-in tokens as a stranger sends them: only a token this key issued is accepted, and it
// names the player it was issued for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dbserver/Path.h"
#include "dbserver/Tokens.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dbserver::Tokens tokens(
        std::string("7c1f0e5d9a2b4c6e8f0a1b3c5d7e9f1a2b4c6d8e0f1a3b5c7d9e1f2a4b6c8d0e"));
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Whatever is sent: accepted only as the one token issued for the uid it names.
    if (auto uid = tokens.Verify(text)) Check(tokens.Issue(*uid) == text);

    // The input as a uid: issued only for a storable key, and read back as itself.
    const std::string token = tokens.Issue(text);
    const bool storable = dbserver::IsValidKey(text) && text.size() <= dbserver::MAX_KEY_BYTES;
    Check(token.empty() != storable);
    if (!token.empty()) {
        auto back = tokens.Verify(token);
        Check(back && *back == text);
        std::string altered = token;
        altered[size % altered.size()] ^= 0x01;  // one bit anywhere: no longer accepted
        Check(!tokens.Verify(altered));
    }
    return 0;
}
