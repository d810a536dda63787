// Line breaking on any bytes and any width: every line is valid UTF-8, no line holds a '\n', a
// line wider than the width is one piece that cannot be broken, and only spaces are dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/engine/Utf8.h"
#include "platform/render/LineBreak.h"

namespace {
// Every code point one column wide, wide scripts two, as a font would roughly measure them.
int Columns(std::string_view line) {
    int columns = 0;
    for (char32_t c : engine::Utf8::Decode(line)) columns += c >= 0x1100 ? 2 : 1;
    return columns;
}

std::string Kept(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = engine::Utf8::Next(text, i).value_or(engine::Utf8::REPLACEMENT);
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != 0x3000) out.append(text, start, i - start);
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    const int width = static_cast<int>(data[0]) - 8;  // includes 0 and below: no wrapping
    const std::string text = AsText(data + 1, size - 1);
    const std::string clean = engine::Utf8::Sanitize(text);
    const auto lines = engine::LineBreak::Wrap(text, width, Columns);
    FUZZ_CHECK(!lines.empty());
    std::string joined;
    for (const std::string& line : lines) {
        FUZZ_CHECK(engine::Utf8::IsValid(line));
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        if (width > 0 && Columns(line) > width)
            FUZZ_CHECK(engine::LineBreak::Opportunities(line).empty());
        joined += line;
    }
    FUZZ_CHECK(Kept(joined) == Kept(clean));
    for (std::size_t at : engine::LineBreak::Opportunities(clean)) FUZZ_CHECK(at > 0 && at < clean.size());
    return 0;
}
