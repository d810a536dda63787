/*
 * Decodes, encodes, checks and trims UTF-8 text. DecodeAt holds the strict rules, and Next,
 * IsValid and Clean all go through it, so they agree on what is malformed. CountCodepoints and
 * PopBack look only at the bit pattern of single bytes and so rely on valid text.
 */
#include "platform/engine/Utf8.h"

namespace engine::Utf8 {

namespace {
// The code point starting at `i` and its length in bytes; length 0 for an invalid sequence.
struct Decoded {
    char32_t cp = 0;
    std::size_t length = 0;
};

// Needs `i` inside `s`. The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC, with length 3.
Decoded DecodeAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) return {c, 1};
    std::size_t extra = 0;
    char32_t cp = 0, min = 0;
    // The lead byte sets how many bytes follow and the smallest value that needs that length. A
    // stray continuation byte, or F8 and above, matches no case and is invalid.
    if ((c & 0xE0) == 0xC0)
        extra = 1, min = 0x80, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
        extra = 2, min = 0x800, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
        extra = 3, min = 0x10000, cp = c & 0x07;
    else
        return {};
    // The remaining size includes the lead byte, so it must exceed `extra`; otherwise the sequence
    // is cut off.
    if (s.size() - i <= extra) return {};
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return {};
        cp = (cp << 6) | (d & 0x3F);
    }
    // Refuses overlong forms (C0 80 would decode to 0, below its minimum of 0x80), surrogates and
    // values past the Unicode range.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return {};
    return {cp, extra + 1};
}

}  // namespace

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::optional<char32_t> Next(std::string_view s, std::size_t& i) {
    const Decoded d = DecodeAt(s, i);
    if (d.length == 0) {
        ++i;
        return std::nullopt;
    }
    i += d.length;
    return d.cp;
}

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // 0xE9 becomes C3 A9: the top bits go into the lead byte, the low six into the
        // continuation byte.
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = DecodeAt(s, i);
        if (d.length == 0) return false;
        i += d.length;
    }
    return true;
}

std::string Clean(std::string_view s, std::size_t maxCodepoints) {
    std::string out;
    std::size_t count = 0;
    // Only code points that are kept use up the limit; control characters and bad bytes are
    // dropped free of charge.
    for (std::size_t i = 0; i < s.size() && count < maxCodepoints;) {
        const Decoded d = DecodeAt(s, i);
        if (d.length == 0) {
            ++i;  // one bad byte at a time, so a valid sequence after it survives
            continue;
        }
        if (!IsControl(d.cp)) {
            out.append(s.substr(i, d.length));
            ++count;
        }
        i += d.length;
    }
    return out;
}

std::size_t CountCodepoints(std::string_view s) {
    std::size_t n = 0;
    // Continuation bytes add nothing, so C3 A9 counts once.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool PopBack(std::string& s) {
    if (s.empty()) return false;
    // Walks back over continuation bytes to the lead byte: 61 C3 A9 is cut at index 1, leaving 61.
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    s.erase(i);
    return true;
}

}  // namespace engine::Utf8
