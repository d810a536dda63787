// UTF-8 text as typed or received: checking it, cleaning it, and counting and removing code points.
#pragma once

#include <cstddef>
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
// Removes the last code point of valid UTF-8 text; false when it was empty.
bool PopBack(std::string& text);

}  // namespace engine::Utf8
