/*
 * Parses a float strictly, through strtof on Emscripten and std::from_chars elsewhere. Both routes
 * demand that the whole text is used and the result is finite, and they write `out` only on
 * success.
 */
#include "platform/engine/NumberText.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace engine {

bool ParseFloatTextPortable(std::string_view text, float& out) {
    // strtof also takes spaces, '+', hexadecimal and the names of infinities: refused here first.
    std::size_t k = 0;
    // After an optional minus a digit or a dot must follow, so "-.5" goes on while "", "-" and
    // "+1" fail.
    if (k < text.size() && text[k] == '-') ++k;
    if (k >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[k])) || text[k] == '.'))
        return false;
    for (std::size_t i = k; i < text.size(); ++i) {
        const char c = text[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
              c == '-' || c == '+'))
            return false;
    }
    const std::string copy(text);  // strtof needs an end
    // strtof leaves errno alone on success, so an old ERANGE would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(copy.c_str(), &end);
    // The end check catches what the character filter lets through, such as "1.2.3", where strtof
    // stops after "1.2".
    if (errno == ERANGE || end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ParseFloatText(std::string_view text, float& out) {
#if defined(__EMSCRIPTEN__)
    return ParseFloatTextPortable(text, out);
#else
    float v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars accepts "inf" and "nan", so the finite check is what refuses them.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
#endif
}

}  // namespace engine
