// Accept-Encoding headers as any client may send them: every weight in range, the first
// mention winning, and identity acceptable unless refused by name or by "*".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dbserver/WebRequest.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();  // libFuzzer keeps the input
}
bool Same(const dbserver::AcceptedCodings& a, const dbserver::AcceptedCodings& b) {
    return a.identity == b.identity && a.gzip == b.gzip && a.br == b.br;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const dbserver::AcceptedCodings a = dbserver::ParseAcceptEncoding(text);
    for (int q : {a.identity, a.gzip, a.br}) Check(q >= 0 && q <= 1000);
    // Saying it all twice changes nothing: the first mention counts.
    Check(Same(dbserver::ParseAcceptEncoding(text + "," + text), a));
    // A refusal can only come from a q=0 somewhere in the text.
    if (a.identity == 0) Check(text.find('0') != std::string::npos);
    // What follows about one coding says nothing of another.
    Check(dbserver::ParseAcceptEncoding(text + ",br;q=0").gzip == a.gzip);
    return 0;
}
