// UTF-8 for the server's own readers: code points out of text and back, and \u escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbserver {

// The code points of text; each byte of a malformed sequence reads as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
// Appends the UTF-8 form of code point cp.
void AppendUtf8(std::string& out, char32_t cp);
// The value of the four hex digits at text[at..at+4), or -1 when they are not four hex digits.
long Hex4(std::string_view text, size_t at);

}  // namespace dbserver
