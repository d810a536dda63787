#include "platform/services/WebPage.h"

#include <emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(int, grainfit_page_origin, (char* out, int size), {
    var origin = "";
    if (typeof location === "object" && /^https?:$/.test(location.protocol)) origin = location.origin;
    var need = lengthBytesUTF8(origin) + 1;
    if (need <= size) stringToUTF8(origin, out, size);
    return need;
});

// clang-format on

namespace engine::web {

std::string PageOrigin() {
    std::string origin(512, '\0');
    const int need = grainfit_page_origin(origin.data(), static_cast<int>(origin.size()));
    // An origin longer than any address the game would use is no origin.
    if (need > static_cast<int>(origin.size())) return {};
    origin.resize(static_cast<std::size_t>(std::max(need - 1, 0)));
    return origin;
}

}  // namespace engine::web
