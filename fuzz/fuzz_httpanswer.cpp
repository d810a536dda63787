// Answers of a server on this machine, which any local program may be: any bytes, in pieces of
// any size, give a whole answer with a status or a reason, and never more body than was sent.
// The same bytes as an address are taken as a loopback one only when they are one.
#include <string>

#include "FuzzSupport.h"
#include "platform/services/LoopbackHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = 1 + data[0] % 64;  // how the bytes arrive
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    engine::HttpAnswerReader reader;
    std::size_t body = 0;
    const std::size_t cap = 1 + data[0] * 97;
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size(); at += piece)
        ok = reader.Feed(bytes.substr(at, piece), [&](std::string_view b) {
            body += b.size();
            return body <= cap;
        });
    if (ok && !reader.Done()) ok = reader.Closed();
    FUZZ_CHECK(ok == reader.Error().empty());
    if (ok) FUZZ_CHECK(reader.Done() && reader.Status() >= 200 && reader.Status() <= 999);
    FUZZ_CHECK(body <= bytes.size());

    const auto url = engine::ParseLoopbackUrl(std::string(bytes));
    if (url) {
        FUZZ_CHECK(bytes.rfind("http://", 0) == 0);
        FUZZ_CHECK(url->port >= 1 && url->port <= 65535);
        FUZZ_CHECK(!url->target.empty() && url->target[0] == '/');
    }
    return 0;
}
