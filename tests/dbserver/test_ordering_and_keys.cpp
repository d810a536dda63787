// The pieces under the answers: key checks, the two sort orders, push ids, JSON text.
#include <gtest/gtest.h>

#include "dbserver/JsonText.h"
#include "dbserver/Ordering.h"
#include "dbserver/Path.h"
#include "dbserver/PushId.h"
#include "dbserver/Tree.h"

using namespace dbserver;

// Each case pairs a key with the verdict expected, covering both control characters at the ends
// (0x01, 0x7f) and byte runs that are not UTF-8, such as a lone 0xc3 with nothing after it.
TEST(Keys, OnlyKeysWithoutForbiddenCharactersAreValid) {
    struct Case {
        std::string key;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"Score", true},         {"-Nx_9", true}, {"with space", true}, {"漢字", true},
        {"'\"%&", true},         {"", false},     {"a.b", false},       {"$a", false},
        {"a#", false},           {"[", false},    {"]", false},         {"a/b", false},
        {"\x01", false},         {"\x7f", false}, {"\xff", false},      {"\xc3", false},
        {"\xed\xa0\x80", false},  // surrogate half
        {"\xc0\xaf", false},      // overlong '/'
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidKey(c.key), c.valid) << c.key;
}

TEST(Ordering, ValuesRankByTypeFirst) {
    // The order within each type matters too: text goes by bytes, so "10" comes before "9", and
    // "é" comes last because its first UTF-8 byte, 0xC3, is above every ASCII letter.
    const std::vector<Json> ascending = {nullptr, false, true, -1e9, -1,  0,   0.5, 2,
                                         1e300,   "",    "10", "9",  "A", "a", "é", Json::object()};
    // Comparing all 16 by 16 pairs, in both directions, also proves that swapping the arguments
    // flips the sign and that a value ties with itself.
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j) {
            int c = CompareValues(&ascending[i], &ascending[j]);
            EXPECT_EQ(c < 0, i < j) << ascending[i] << " vs " << ascending[j];
            EXPECT_EQ(c == 0, i == j) << ascending[i] << " vs " << ascending[j];
        }
    Json obj = {{"x", 1}};
    EXPECT_EQ(CompareValues(&obj, &ascending.back()), 0) << "objects all tie";
    EXPECT_EQ(CompareValues(nullptr, &ascending[0]), 0) << "missing reads as null";
}

TEST(Ordering, IntegerKeysAreCanonical32BitTexts) {
    EXPECT_EQ(Int32Key("0"), 0);
    EXPECT_EQ(Int32Key("-2147483648"), INT32_MIN);
    EXPECT_EQ(Int32Key("2147483647"), INT32_MAX);
    // Texts one past either end of the range, with a leading zero, a plus sign, a fraction or an
    // exponent are not integers, so these keys sort as text.
    for (const char* text : {"2147483648", "-2147483649", "01", "-0", "+1", "1.0", "", "-", "1e3"})
        EXPECT_EQ(Int32Key(text), std::nullopt) << text;
    EXPECT_LT(CompareKeys("9", "10"), 0);
    // The integer wins although '-' (0x2D) is a lower byte than '2' (0x32): every integer key
    // precedes every text key.
    EXPECT_LT(CompareKeys("2147483647", "-"), 0);
    EXPECT_LT(CompareKeys("01", "1a"), 0);
    EXPECT_LT(CompareKeys("100", "a"), 0);
}

TEST(PushIds, SortInTheOrderMadeEvenWhenTheClockStallsOrStepsBack) {
    PushIds ids;
    std::vector<std::string> made;
    // Three equal readings, one a second earlier, then two equal ones a millisecond past the
    // first; the ids must still rise strictly, so the generator cannot rely on the clock alone.
    const int64_t times[] = {1766500000000, 1766500000000, 1766500000000,
                             1766499999000, 1766500000001, 1766500000001};
    for (int64_t t : times) made.push_back(ids.Next(t));
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(made[i].size(), 20u);
        EXPECT_EQ(made[i][0], '-');
        if (i > 0) {
            EXPECT_LT(made[i - 1], made[i]) << i;
        }
    }
    PushIds other;
    std::string earlier = other.Next(1766500000000);
    EXPECT_LT(earlier, other.Next(1766600000000));
}

TEST(JsonText, CompactPrettyAndNumberForms) {
    EXPECT_EQ(ToText(Json::parse(R"({"b":[1,2.5],"a":"x"})")), R"({"a":"x","b":[1,2.5]})");
    EXPECT_EQ(ToText(2.0), "2");
    // Negative zero loses its sign in the text.
    EXPECT_EQ(ToText(-0.0), "0");
    EXPECT_EQ(ToText(1e20), "1e+20");
    EXPECT_EQ(ToText(Json::object(), {true}), "{ }\n");
    // A byte that is not UTF-8 is replaced by U+FFFD (ef bf bd) rather than making the conversion
    // fail.
    EXPECT_EQ(ToText(std::string("bad \xff byte")), "\"bad \xef\xbf\xbd byte\"");
    EXPECT_EQ(ErrorBody("No \"data\""), "{\n  \"error\" : \"No \\\"data\\\"\"\n}\n");
}

TEST(Tree, NormalizeDropsNullsAndEmptiesAndBoundsDepth) {
    DataError e = DataError::None;
    // Removal works from the bottom up: d goes, which empties its object, which empties the list
    // c, and with a and b gone too the whole value becomes null.
    EXPECT_EQ(Normalize(Json::parse(R"({"a":null,"b":{},"c":[null,{"d":null}]})"), 32, e), nullptr);
    EXPECT_EQ(e, DataError::None);
    // Arrays turn into objects keyed by index, and the integers equal their floating forms.
    EXPECT_EQ(Normalize(Json::parse("[5,[6]]"), 32, e), Json::parse(R"({"0":5.0,"1":{"0":6.0}})"));
    // The value has two levels of keys, a and b, against a bound of 1.
    Normalize(Json::parse(R"({"a":{"b":1}})"), 1, e);
    EXPECT_EQ(e, DataError::TooDeep);
    e = DataError::None;  // far too deep for any stack if walked to the bottom
    Normalize(Json::parse(std::string(100000, '[') + "1" + std::string(100000, ']')), 32, e);
    EXPECT_EQ(e, DataError::TooDeep);
}
