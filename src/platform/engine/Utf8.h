// UTF-8 text as typed, received or drawn, on utfcpp: checking it, decoding and cleaning it, and
// counting and removing code points. Header only, so the database server uses it too.
#pragma once

#include <utf8.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace engine::Utf8 {

// The code point that stands for a malformed sequence.
inline constexpr char32_t REPLACEMENT = 0xFFFD;

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
inline bool IsValid(std::string_view text);
// `text` without its invalid sequences and control characters (C0, DEL, C1), and with at most
// `maxCodepoints` code points.
inline std::string Clean(std::string_view text, std::size_t maxCodepoints = std::string::npos);
// `text` with each byte of a malformed sequence replaced by U+FFFD.
inline std::string Sanitize(std::string_view text);
// The code points of `text`; each byte of a malformed sequence reads as U+FFFD.
inline std::u32string Decode(std::string_view text);
// Code points of valid UTF-8 text.
inline std::size_t CountCodepoints(std::string_view text);
// UTF-16 units of `text`, a malformed byte counting as one U+FFFD.
inline std::size_t CountUtf16Units(std::string_view text);
// The code point at `i`, moving `i` past it; nullopt (and `i` past one byte) on a fault.
inline std::optional<char32_t> Next(std::string_view text, std::size_t& i);
// Whether a code point is a control character (C0, DEL, C1).
inline bool IsControl(char32_t cp);
// Appends the UTF-8 form of `cp`; U+FFFD for a surrogate or a value past U+10FFFF.
inline void Append(std::string& out, char32_t cp);
// Removes the last code point of valid UTF-8 text; false when it was empty.
inline bool PopBack(std::string& text);

// Definitions.

namespace detail {
inline bool IsScalar(char32_t cp) {
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}
}  // namespace detail

inline bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

inline std::optional<char32_t> Next(std::string_view s, std::size_t& i) {
    if (i >= s.size()) {
        ++i;
        return std::nullopt;
    }
    // A sequence is at most four bytes, so a fault past them cannot be the first one's.
    const char* from = s.data() + i;
    const char* end = from + std::min<std::size_t>(4, s.size() - i);
    if (utf8::find_invalid(from, end) == from) {
        ++i;
        return std::nullopt;
    }
    const char* it = from;
    const auto cp = static_cast<char32_t>(utf8::unchecked::next(it));
    i += static_cast<std::size_t>(it - from);
    return cp;
}

inline void Append(std::string& out, char32_t cp) {
    utf8::unchecked::append(detail::IsScalar(cp) ? cp : REPLACEMENT, std::back_inserter(out));
}

inline bool IsValid(std::string_view s) {
    return utf8::is_valid(s.begin(), s.end());
}

inline std::string Clean(std::string_view s, std::size_t maxCodepoints) {
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size() && count < maxCodepoints;) {
        const std::size_t from = i;
        const auto cp =
            Next(s, i);  // one bad byte at a time, so a valid sequence after it survives
        if (cp && !IsControl(*cp)) {
            out.append(s.substr(from, i - from));
            ++count;
        }
    }
    return out;
}

inline std::string Sanitize(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) Append(out, Next(s, i).value_or(REPLACEMENT));
    return out;
}

inline std::u32string Decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) out.push_back(Next(s, i).value_or(REPLACEMENT));
    return out;
}

inline std::size_t CountCodepoints(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) Next(s, i);
    return n;
}

inline std::size_t CountUtf16Units(std::string_view s) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size();)
        units += Next(s, i).value_or(REPLACEMENT) >= 0x10000 ? 2 : 1;
    return units;
}

inline bool PopBack(std::string& s) {
    if (s.empty()) return false;
    auto it = s.end();
    try {
        utf8::prior(it, s.begin());
    } catch (const utf8::exception&) {
        it = s.end() - 1;  // not valid text: drop one byte
    }
    s.erase(it, s.end());
    return true;
}

}  // namespace engine::Utf8
