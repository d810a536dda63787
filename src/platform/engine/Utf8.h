// UTF-8 text as typed or received: checking it, cleaning it, and counting and removing code points.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Utf8 {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool IsValid(std::string_view text);
// `text` without its invalid sequences and control characters (C0, DEL, C1), and with at most
// `maxCodepoints` code points.
std::string Clean(std::string_view text, std::size_t maxCodepoints = std::string::npos);
// Code points of valid UTF-8 text.
std::size_t CountCodepoints(std::string_view text);
// The code point at `i`, moving `i` past it; nullopt (and `i` past one byte) on a fault.
std::optional<char32_t> Next(std::string_view text, std::size_t& i);
// Whether a code point is a control character (C0, DEL, C1).
bool IsControl(char32_t cp);
void Append(std::string& out, char32_t cp);
// Removes the last code point of valid UTF-8 text; false when it was empty.
bool PopBack(std::string& text);

}  // namespace engine::Utf8
