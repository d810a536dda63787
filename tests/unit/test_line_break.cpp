/*
 * Checks where LineBreak allows a line to end and how Wrap uses those places to fill a given
 * width. Wrap measures through a function passed in, so the tests hand it Columns, which counts
 * character cells and makes the results independent of any real font. Opportunities is also tested
 * by itself, as it returns the bare byte offsets before any width comes into play.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Utf8.h"
#include "platform/render/LineBreak.h"

namespace LineBreak = engine::LineBreak;

namespace {
// A monospace stand-in for the font: wide (CJK, Hangul, full-width) characters take two columns.
int Columns(std::string_view line) {
    int columns = 0;
    // Decoding first makes the count one of characters, not bytes: "ı" or "é" takes one column
    // although it has two bytes in UTF-8.
    for (char32_t c : engine::Utf8::Decode(line)) {
        const bool wide = (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFF00 && c <= 0xFF60);
        columns += wide ? 2 : 1;
    }
    return columns;
}

using Lines = std::vector<std::string>;

// The text without the spaces a break swallows, to see that nothing else was lost.
std::string WithoutSpaces(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}
}  // namespace

// The shop's and the dialogs' texts in every language, each too wide for one line: breaks fall
// between words (between phrases in Chinese and Japanese, never inside a Korean word), and the two
// lines come out even rather than leaving a word or "おう。" alone on the second.
TEST(LineBreak, EachLanguageBreaksWhereItAllowsAndEvensOutTwoLines) {
    // In the English row, filling the first line greedily would give "Watch a short video and get
    // 20", exactly 30 columns, and leave "diamonds." alone. The expected break gives 19 and 20
    // columns instead. The Japanese row splits its 36 columns into 22 and 14 for a width of 32.
    const struct {
        const char* language;
        const char* text;
        int width;
        Lines lines;
    } rows[] = {
        {"EN",
         "Watch a short video and get 20 diamonds.",
         30,
         {"Watch a short video", "and get 20 diamonds."}},
        {"TR",
         "Kısa bir video izle, 20 elmas kazan.",
         30,
         {"Kısa bir video izle,", "20 elmas kazan."}},
        {"CN", "观看一段短视频，获得 20 颗钻石。", 26, {"观看一段短视频，", "获得 20 颗钻石。"}},
        {"DE",
         "Sieh dir ein kurzes Video an und erhalte 20 Diamanten.",
         40,
         {"Sieh dir ein kurzes Video an", "und erhalte 20 Diamanten."}},
        {"FR", "Veux-tu quitter le jeu ?", 16, {"Veux-tu quitter", "le jeu ?"}},
        {"JA",
         "短い動画を見てダイヤを20個もらおう。",
         32,
         {"短い動画を見てダイヤを", "20個もらおう。"}},
        {"KR",
         "짧은 동영상을 보고 다이아몬드 20개를 받으세요.",
         36,
         {"짧은 동영상을 보고", "다이아몬드 20개를 받으세요."}},
        {"PT",
         "Veja um vídeo curto e ganhe 20 diamantes.",
         34,
         {"Veja um vídeo curto e", "ganhe 20 diamantes."}},
        {"SP",
         "Mira un vídeo corto y consigue 20 diamantes.",
         36,
         {"Mira un vídeo corto y", "consigue 20 diamantes."}},
        {"VN",
         "Xem một video ngắn để nhận 20 kim cương.",
         34,
         {"Xem một video ngắn để", "nhận 20 kim cương."}},
        {"IT",
         "Guarda un breve video e ricevi 20 diamanti.",
         36,
         {"Guarda un breve video", "e ricevi 20 diamanti."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        const Lines lines = LineBreak::Wrap(row.text, row.width, Columns);
        EXPECT_EQ(lines, row.lines);
        std::string joined;
        for (const std::string& line : lines) {
            EXPECT_LE(Columns(line), row.width) << line;
            joined += line;
        }
        // Spaces are taken out of both sides because a break drops the ones around it; a
        // difference left over means that a visible character was lost, added or moved.
        EXPECT_EQ(WithoutSpaces(joined), WithoutSpaces(row.text))
            << "nothing but spaces is dropped";
    }
}

// Where a line may start, and where the library would allow it but the language does not.
TEST(LineBreak, NoLineStartsInsideAKoreanWordOrWithASmallKanaOrAClosingMark) {
    const struct {
        const char* what;
        const char* text;
        std::vector<std::string> starts;  // what each line after the first begins with
    } rows[] = {
        {"Latin: after spaces and hyphens", "well-known words", {"known ", "words"}},
        {"French: the mark stays with its word", "le jeu ?", {"jeu ?"}},
        {"Korean: between words only, digits with their counter",
         "보고 20개를 받으세요",
         {"20개를 ", "받으세요"}},
        {"Japanese: small kana, the long mark and the full stop stay behind",
         "ちょっとケーキ。",
         {"と", "ケー", "キ。"}},
        {"Chinese: the comma stays behind, an opening bracket goes ahead",
         "钻石，「确认」",
         {"石，", "「确", "认」"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string_view text = row.text;
        std::vector<std::string> starts;
        // Offsets count bytes and lie strictly inside the text, so neither its start nor its end
        // is reported. "well-known words" gives 5 and 11. Each remainder runs to the end of the
        // text, which is why only its beginning is compared.
        for (std::size_t at : LineBreak::Opportunities(text)) {
            ASSERT_GT(at, 0u);
            ASSERT_LT(at, text.size());
            starts.emplace_back(text.substr(at));
        }
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(starts.size(), row.starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_TRUE(starts[i].starts_with(row.starts[i]))
                << starts[i] << " / " << row.starts[i];
    }
}

// Widths are inclusive: "Sign in" has 7 columns and fits in 7. Evening out is for two lines only,
// so "aa bb cc dd ee" at width 5 stays 5, 5 and 2. A word is never cut, even when it is wider than
// the line, and an empty paragraph keeps its own empty line.
TEST(LineBreak, EdgeCasesKeepEveryCharacter) {
    const struct {
        const char* what;
        std::string text;
        int width;
        Lines lines;
    } rows[] = {
        {"no width keeps each paragraph whole", "one two\nthree", 0, {"one two", "three"}},
        {"a line break always breaks", "x\n\nyy zz", 3, {"x", "", "yy", "zz"}},
        {"an empty text", "", 10, {""}},
        {"a word wider than the line stands alone",
         "a verylongword b",
         5,
         {"a", "verylongword", "b"}},
        {"three lines fill greedily", "aa bb cc dd ee", 5, {"aa bb", "cc dd", "ee"}},
        {"a text that fits stays on one line", "Sign in", 7, {"Sign in"}},
        {"bad bytes read as U+FFFD", "ab\xff cd", 3, {"ab\xEF\xBF\xBD", "cd"}},
        {"trailing and ideographic spaces do not count",
         "ab   cd\u3000\u3000ef",
         4,
         {"ab", "cd", "ef"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LineBreak::Wrap(row.text, row.width, Columns), row.lines);
    }
    // Unlike Wrap, which replaces a bad byte and goes on, Opportunities reports no break at all
    // for such a text, even though it contains a space.
    EXPECT_TRUE(LineBreak::Opportunities("ab\xff cd").empty()) << "only valid text is read";
}
