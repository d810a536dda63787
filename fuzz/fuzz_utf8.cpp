// The one UTF-8 reader on any bytes: every repair is valid text that reads back the same, the
// counts agree, and removing code points from valid text keeps it valid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/engine/Utf8.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();  // libFuzzer keeps the input
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Utf8 = engine::Utf8;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = Utf8::IsValid(text);
    const std::u32string decoded = Utf8::Decode(text);
    const std::string sane = Utf8::Sanitize(text);
    Check(Utf8::IsValid(sane));
    Check(!valid || sane == text);
    Check(Utf8::Decode(sane) == decoded);
    Check(Utf8::CountCodepoints(text) == decoded.size());
    std::size_t units = 0;
    for (char32_t cp : decoded) units += cp >= 0x10000 ? 2 : 1;
    Check(Utf8::CountUtf16Units(text) == units);
    std::string clean = Utf8::Clean(text, 64);
    Check(Utf8::IsValid(clean) && Utf8::CountCodepoints(clean) <= 64);
    for (char32_t cp : Utf8::Decode(clean)) Check(!Utf8::IsControl(cp));
    std::size_t left = Utf8::CountCodepoints(clean);
    while (Utf8::PopBack(clean)) {
        Check(Utf8::IsValid(clean) && Utf8::CountCodepoints(clean) == --left);
    }
    Check(left == 0);
    return 0;
}
