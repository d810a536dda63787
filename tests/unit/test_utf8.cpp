// The one UTF-8 module: what is valid, how each malformed byte is read, and the counts the name
// rules and text fields rely on.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Utf8.h"

namespace {

using namespace std::string_literals;

// One table feeds IsValid, Decode, Sanitize and CountCodepoints, so they cannot disagree about a
// bad byte. Each rejected byte gives its own U+FFFD: the surrogate ED A0 80 gives three, while in
// E2 C3 A9 only E2 is replaced.
TEST(Utf8, MalformedBytesReadAsOneReplacementEach) {
    struct Row {
        const char* what;
        std::string text;
        bool valid;
        std::u32string decoded;
    };
    // Literals are split after \x80 and \xFF because the b or a that follows is a hex digit and
    // would join the escape. The NUL row needs the s suffix, or its text would end after the a.
    const Row rows[] = {
        {"ascii", "ab", true, U"ab"},
        {"every length", "\x24\xC2\xA2\xE2\x82\xAC\xF0\x9F\x98\x80", true,
         U"\u0024\u00A2\u20AC\U0001F600"},
        {"the last code point", "\xF4\x8F\xBF\xBF", true, U"\U0010FFFF"},
        {"a NUL is text", "a\0b"s, true, U"a\0b"s},
        {"a lead before a non-continuation byte", "\xC3(", false, U"\uFFFD("},
        {"a three-byte lead before ascii", "\xE2zz", false, U"\uFFFDzz"},
        {"cut by the end", "ab\xE2\x82", false, U"ab\uFFFD\uFFFD"},
        {"a stray continuation byte",
         "a\x80"
         "b",
         false, U"a\uFFFDb"},
        {"an overlong slash", "\xC0\xAF", false, U"\uFFFD\uFFFD"},
        {"an overlong three-byte form", "\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD"},
        {"a surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a byte that never leads",
         "\xFF"
         "a",
         false, U"\uFFFDa"},
        {"valid after a fault survives", "\xE2\xC3\xA9", false, U"\uFFFD\u00E9"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(engine::Utf8::IsValid(r.text), r.valid) << r.what;
        EXPECT_EQ(engine::Utf8::Decode(r.text), r.decoded) << r.what;
        std::string encoded;
        // Re-encoding the expected code points gives what Sanitize must return: C3 followed by (
        // becomes EF BF BD 28, which is valid again.
        for (char32_t cp : r.decoded) engine::Utf8::Append(encoded, cp);
        EXPECT_EQ(engine::Utf8::Sanitize(r.text), encoded) << r.what;
        EXPECT_TRUE(engine::Utf8::IsValid(encoded)) << r.what;
        EXPECT_EQ(engine::Utf8::CountCodepoints(r.text), r.decoded.size()) << r.what;
    }
}

TEST(Utf8, CountsCleansAppendsAndPops) {
    EXPECT_EQ(engine::Utf8::CountUtf16Units("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"),
              5u);                                                 // the emoji is two
    EXPECT_EQ(engine::Utf8::CountUtf16Units("\xF0\x9F\x98"), 3u);  // three bad bytes
    // C2 85 is well formed, but it encodes the control U+0085, so it goes out just like 01.
    EXPECT_EQ(engine::Utf8::Clean("a\x01\xC3(b\xC2\x85\xC3\xA9"),
              "a(b\xC3\xA9");  // controls, faults out
    // The limit counts characters, not bytes: 2 keeps four of the six bytes.
    EXPECT_EQ(engine::Utf8::Clean("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");

    struct Out {
        char32_t cp;
        std::string bytes;
    };
    // A surrogate and a value past U+10FFFF have no UTF-8 form, so Append writes U+FFFD for them.
    const Out outs[] = {
        {U'\u00E9', "\xC3\xA9"}, {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"}};
    for (const Out& o : outs) {
        std::string s;
        engine::Utf8::Append(s, o.cp);
        EXPECT_EQ(s, o.bytes) << static_cast<unsigned>(o.cp);
    }

    // PopBack takes a whole code point each time, here two bytes, then four, then one, and returns
    // false once the text is empty.
    std::string text = "a\xF0\x9F\x98\x80\xC3\xA9";
    ASSERT_TRUE(engine::Utf8::PopBack(text));
    EXPECT_EQ(text, "a\xF0\x9F\x98\x80");
    ASSERT_TRUE(engine::Utf8::PopBack(text));
    EXPECT_EQ(text, "a");
    ASSERT_TRUE(engine::Utf8::PopBack(text));
    EXPECT_FALSE(engine::Utf8::PopBack(text));
}

}  // namespace
