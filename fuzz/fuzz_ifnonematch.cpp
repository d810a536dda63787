// If-None-Match headers against a file's tag: a match is only ever the tag itself, weakly, or
// "*"; a header is read the same whatever tag it meets.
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first line is the header, the rest the tag held by the file.
    const size_t cut = text.find('\n');
    const std::string_view header = text.substr(0, cut);
    const std::string tag =
        cut == std::string_view::npos ? "\"1-2.3\"" : std::string(text.substr(cut + 1));
    const bool matches = dbserver::IfNoneMatch(header, tag);
    if (matches) {
        const std::string_view mine =
            tag.rfind("W/", 0) == 0 ? std::string_view(tag).substr(2) : std::string_view(tag);
        Check(header.find('*') != std::string_view::npos ||
              (!mine.empty() && header.find(mine) != std::string_view::npos));
    }
    // A file's own tag always revalidates, alone or after another.
    const std::string file = "\"1a-" + std::to_string(size) + ".0\"";
    Check(dbserver::IfNoneMatch(file, file));
    Check(dbserver::IfNoneMatch("\"x\", W/" + file, file));
    Check(!dbserver::IfNoneMatch(header, file) || header.find('*') != std::string_view::npos ||
          header.find(file) != std::string_view::npos);
    return 0;
}
