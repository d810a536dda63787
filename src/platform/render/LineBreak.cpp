#include "platform/render/LineBreak.h"

#if __has_include(<linebreak.h>)
#include <linebreak.h>
#define GRAINFIT_UNIBREAK 1
#endif

#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/engine/Utf8.h"

namespace engine::LineBreak {

namespace {
constexpr std::string_view IDEOGRAPHIC_SPACE = "\u3000";

bool IsHangul(char32_t cp) {
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F) ||
           (cp >= 0xA960 && cp <= 0xA97F) || (cp >= 0xAC00 && cp <= 0xD7FF);
}

// Korean is written as words like Latin is: a word takes its digits and letters along.
bool IsKoreanWordPart(char32_t cp) {
    return IsHangul(cp) || (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') ||
           (cp >= 'a' && cp <= 'z');
}

bool IsHiragana(char32_t cp) {
    return cp >= 0x3040 && cp <= 0x309F;
}

// Letters of scripts written without spaces between words.
bool IsCjkLetter(char32_t cp) {
    return (cp >= 0x3005 && cp <= 0x3007) || (cp >= 0x3040 && cp <= 0x30FF) ||
           (cp >= 0x31F0 && cp <= 0x31FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF66 && cp <= 0xFF9F) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

// Marks Japanese never starts a line with: small kana, the long-vowel mark, repeat marks. The
// library lets a line start with them; books and screens do not.
bool StaysWithPrevious(char32_t cp) {
    // Small hiragana, small katakana, then the long-vowel and repeat marks.
    constexpr std::u32string_view MARKS =
        U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096"
        U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6"
        U"\u30FC\u309D\u309E\u30FD\u30FE\u3005\u303B";
    return MARKS.find(cp) != std::u32string_view::npos || (cp >= 0x31F0 && cp <= 0x31FF) ||
           (cp >= 0xFF67 && cp <= 0xFF70);
}

char32_t At(std::string_view text, std::size_t i) {
    return Utf8::Next(text, i).value_or(Utf8::REPLACEMENT);
}

// The code point that ends just before byte `end`.
char32_t Before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return At(text, start);
}

// A break between words or phrases rather than inside a run of ideographs or kana: after a space
// or a mark, or where hiragana (endings, particles) gives way to another kind of letter.
bool IsPhraseBoundary(std::string_view text, std::size_t at) {
    const char32_t before = Before(text, at), after = At(text, at);
    if (!IsCjkLetter(before) || !IsCjkLetter(after)) return true;
    return IsHiragana(before) && !IsHiragana(after);
}

std::string_view Trimmed(std::string_view line) {
    for (;;) {
        if (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        else if (line.ends_with(IDEOGRAPHIC_SPACE))
            line.remove_suffix(IDEOGRAPHIC_SPACE.size());
        else
            return line;
    }
}

void WrapParagraph(std::string_view para, int maxWidth, const Measure& width,
                   std::vector<std::string>& out) {
    if (maxWidth <= 0) {
        out.emplace_back(para);
        return;
    }
    const std::vector<std::size_t> breaks = Opportunities(para);
    auto lineWidth = [&](std::size_t from, std::size_t to) {
        return width(Trimmed(para.substr(from, to - from)));
    };

    // Greedy: each line takes as much as fits.
    std::vector<std::size_t> starts{0};
    std::size_t start = 0, lastFit = std::string_view::npos;
    for (std::size_t k = 0; k <= breaks.size();) {
        const std::size_t end = k < breaks.size() ? breaks[k] : para.size();
        if (lineWidth(start, end) <= maxWidth) {
            lastFit = end;
            ++k;
        } else if (lastFit != std::string_view::npos) {
            starts.push_back(lastFit);  // and try `end` again on the new line
            start = lastFit;
            lastFit = std::string_view::npos;
        } else {
            // A piece wider than a line stands alone; the caller shrinks the font for it.
            if (end < para.size()) starts.push_back(end);
            start = end;
            ++k;
        }
    }

    // Two lines: split where they come out most even, at a phrase boundary unless that is much
    // less even, so no word or particle is left alone on the second line.
    if (starts.size() == 2 && lineWidth(0, starts[1]) <= maxWidth &&
        lineWidth(starts[1], para.size()) <= maxWidth) {
        const int whole = width(Trimmed(para));
        const int slack =
            3 * whole / static_cast<int>(std::max<std::size_t>(1, Utf8::CountCodepoints(para)));
        int bestAny = INT_MAX, bestPhrase = INT_MAX;
        std::size_t atAny = starts[1], atPhrase = std::string_view::npos;
        for (std::size_t at : breaks) {
            const int first = lineWidth(0, at), second = lineWidth(at, para.size());
            if (first > maxWidth || second > maxWidth) continue;
            const int widest = std::max(first, second);
            // On a tie the later break wins: the first line is the longer one.
            if (widest <= bestAny) bestAny = widest, atAny = at;
            if (widest <= bestPhrase && IsPhraseBoundary(para, at))
                bestPhrase = widest, atPhrase = at;
        }
        starts[1] =
            atPhrase != std::string_view::npos && bestPhrase - bestAny <= slack ? atPhrase : atAny;
    }

    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t to = i + 1 < starts.size() ? starts[i + 1] : para.size();
        out.emplace_back(Trimmed(para.substr(starts[i], to - starts[i])));
    }
}
#if !defined(GRAINFIT_UNIBREAK)
// Chinese and Japanese script and their punctuation, which may break between any two characters.
bool WrittenWithoutSpaces(char32_t c) {
    return (c >= 0x2E80 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}
#endif
}  // namespace

std::vector<std::size_t> Opportunities(std::string_view paragraph) {
    std::vector<std::size_t> out;
    if (paragraph.empty() || !Utf8::IsValid(paragraph)) return out;
#if defined(GRAINFIT_UNIBREAK)
    static std::once_flag ready;
    std::call_once(ready, init_linebreak);
    std::vector<char> marks(paragraph.size());
    set_linebreaks_utf8(reinterpret_cast<const utf8_t*>(paragraph.data()), paragraph.size(),
                        nullptr, marks.data());
#endif
    for (std::size_t i = 0; i < paragraph.size();) {
        const char32_t cp =
            Utf8::Next(paragraph, i).value_or(Utf8::REPLACEMENT);  // moves i past it
        if (i >= paragraph.size()) break;
        const char32_t after = At(paragraph, i);
#if defined(GRAINFIT_UNIBREAK)
        const char mark = marks[i - 1];
        if (mark != LINEBREAK_ALLOWBREAK && mark != LINEBREAK_MUSTBREAK) continue;
#else
        // Where the library is not built (the browser build): after a space, or beside a
        // character of a language written without spaces.
        if (cp != U' ' && !WrittenWithoutSpaces(cp) && !WrittenWithoutSpaces(after)) continue;
        if (after == U' ') continue;
#endif
        // Korean is broken between words, not between the syllables of one.
        if ((IsHangul(cp) || IsHangul(after)) && IsKoreanWordPart(cp) && IsKoreanWordPart(after))
            continue;
        if (StaysWithPrevious(after)) continue;
        out.push_back(i);
    }
    return out;
}

std::vector<std::string> Wrap(std::string_view text, int maxWidth, const Measure& width) {
    const std::string clean = Utf8::IsValid(text) ? std::string(text) : Utf8::Sanitize(text);
    const std::string_view all = clean;
    std::vector<std::string> lines;
    for (std::size_t pos = 0;;) {
        const std::size_t nl = all.find('\n', pos);
        WrapParagraph(
            all.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos),
            maxWidth, width, lines);
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

}  // namespace engine::LineBreak
