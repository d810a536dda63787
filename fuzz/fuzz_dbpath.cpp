// Database paths and keys as a request brings them: splitting, checking, ordering, never a
// crash, and every promise of the key checks kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dbserver/Ordering.h"
#include "dbserver/Path.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();  // libFuzzer keeps the input
}
int Sign(int n) {
    return (n > 0) - (n < 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const dbserver::Path path = dbserver::SplitPath(text);
    for (const auto& key : path) {
        Check(!key.empty() && key.find('/') == std::string::npos);
        const bool valid = dbserver::IsValidKey(key);
        Check(!valid || dbserver::IsValidUtf8(key));
        const std::string error = dbserver::CheckUrlKey(key);
        Check(error.empty() == (valid && key.size() <= dbserver::MAX_KEY_BYTES));
        if (auto n = dbserver::Int32Key(key)) Check(std::to_string(*n) == key);
    }
    Check(dbserver::SplitPath(dbserver::PathText(path)) == path);
    Check(dbserver::IsPrefix(path, path));

    // The input's two halves as keys: the order is a total order.
    const std::string_view a = text.substr(0, size / 2), b = text.substr(size / 2);
    const int ab = dbserver::CompareKeys(a, b), ba = dbserver::CompareKeys(b, a);
    Check(Sign(ab) == -Sign(ba));
    Check((ab == 0) == (a == b));
    return 0;
}
