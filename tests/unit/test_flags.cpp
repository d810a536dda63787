/*
 * Checks how a table of command-line flags parses its arguments, words its refusals and prints its
 * help. Program holds such a table next to the fields it fills, and parsing writes into those
 * fields through the callback of each flag. The tests make a new Program for each row, so every
 * row starts from the same defaults. A parse either succeeds and leaves the error empty, or stops
 * at the first bad argument with a message that begins with a known text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Flags.h"

namespace {

// A table of the kinds of flag a program has: a switch with another spelling, a value kept as
// given, a checked count, and a second group with a wrapped help line.
struct Program {
    bool quiet = false;
    std::string name;
    unsigned count = 7;
    // Counts the calls of the --quiet and --name callbacks. --count uses the ready-made callback
    // from Flags::Count and does not add to it.
    int takes = 0;
    // The callbacks hold this object's address, so a copied Program would still write into the one
    // it was copied from.
    engine::Flags flags{"usage: prog [FLAG...]",
                        {
                            {"--quiet", "", "say less",
                             [this](const std::string&, std::string&) {
                                 ++takes;
                                 // Sets the switch and returns true in one go; the returned value
                                 // tells the parser that the flag was accepted.
                                 return quiet = true;
                             },
                             "-q"},
                            {"--name", "TEXT", "what to call it",
                             [this](const std::string& v, std::string&) {
                                 ++takes;
                                 name = v;
                                 return true;
                             }},
                            {"--count", "N", "how many,\nfrom 1 to 9",
                             engine::Flags::Count("--count", 1, 9, count), "", "Limits:"},
                        },
                        "That is all.\n"};
};

}  // namespace

TEST(FlagsTest, ValuesReachTheirTakesAndTheLastOfARepeatWins) {
    struct Row {
        std::vector<std::string> args;
        bool quiet;
        std::string name;
        unsigned count;
    };
    // The count stays at its default of 7 unless --count is given, and "0009" is read as decimal
    // 9, not as octal or as an error.
    const Row rows[] = {
        {{}, false, "", 7},
        {{"-q"}, true, "", 7},
        {{"--name", "a", "--name", "b", "--count", "9"}, false, "b", 9},
        {{"--name", "--quiet"}, false, "--quiet", 7},  // a value that looks like a flag is a value
        {{"--name", ""}, false, "", 7},
        {{"--count", "1", "--quiet"}, true, "", 1},
        {{"--count", "0009"}, false, "", 9},
    };
    for (const Row& r : rows) {
        Program p;
        std::string error;
        ASSERT_TRUE(p.flags.Parse(r.args, error)) << error;
        EXPECT_EQ(p.quiet, r.quiet);
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(p.count, r.count);
        EXPECT_TRUE(error.empty()) << error;
    }
}

TEST(FlagsTest, EveryRefusalNamesTheFlagOrTheValue) {
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    // Flags match by their exact spelling: another case, a missing dash or an attached "=1" makes
    // an unknown flag.
    const Row rows[] = {
        {{"--loud"}, "unknown flag \"--loud\""},
        {{"quiet"}, "unknown flag \"quiet\""},
        {{"--quiet=1"}, "unknown flag \"--quiet=1\""},
        {{"--Quiet"}, "unknown flag \"--Quiet\""},
        {{""}, "unknown flag \"\""},
        {{"--name"}, "--name needs a value"},
        {{"--quiet", "--count"}, "--count needs a value"},
        {{"--count", "0"}, "bad --count \"0\": choose a whole number from 1 to 9"},
        {{"--count", "10"}, "bad --count \"10\": choose a whole number from 1 to 9"},
        {{"--count", "-1"}, "bad --count \"-1\""},
        {{"--count", "+1"}, "bad --count \"+1\""},
        {{"--count", " 1"}, "bad --count \" 1\""},
        {{"--count", ""}, "bad --count \"\""},
        {{"--count", "99999999999999999999999"}, "bad --count \"99999999999999999999999\""},
    };
    for (const Row& r : rows) {
        Program p;
        std::string error;
        EXPECT_FALSE(p.flags.Parse(r.args, error)) << r.error;
        // rfind from position 0 tests for a prefix, so the later rows can leave out the range that
        // ends the message.
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
    Program p;
    std::string error;
    // Flags take effect while the list is read: --name is taken, --count 0 is refused, and --quiet
    // is not reached, or takes would be 2.
    EXPECT_FALSE(p.flags.Parse({"--name", "kept", "--count", "0", "--quiet"}, error));
    EXPECT_EQ(p.takes, 1) << "nothing after the refused flag is taken";
}

TEST(FlagsTest, CountsTakeTheirWholeRangeUpTo64Bits) {
    unsigned long long n = 0;
    // 1 << 40 is 1099511627776: the upper bound itself is accepted and the next number is refused.
    EXPECT_TRUE(engine::Flags::ParseCount("1099511627776", 1, 1ull << 40, n));
    EXPECT_EQ(n, 1ull << 40);
    EXPECT_FALSE(engine::Flags::ParseCount("1099511627777", 1, 1ull << 40, n));
    EXPECT_TRUE(engine::Flags::ParseCount("9999999999999999999", 0, ~0ull, n));
    EXPECT_EQ(n, 9999999999999999999ull);
    // This is 2 to the power of 64, which would wrap to 0 and then pass as a value within the
    // range.
    EXPECT_FALSE(engine::Flags::ParseCount("18446744073709551616", 0, ~0ull, n))
        << "twenty digits would wrap";
    EXPECT_EQ(n, 9999999999999999999ull) << "a refused value leaves the last one";
}

TEST(FlagsTest, HelpHasALinePerFlagInItsGroupsColumn) {
    Program p;
    // The help text starts three spaces after the widest flag of its group. The first group's
    // flags are 11 characters wide; "--count N" has 9, so its text and the wrapped line begin at
    // column 14.
    EXPECT_EQ(p.flags.Help(),
              "usage: prog [FLAG...]\n"
              "  --quiet, -q   say less\n"
              "  --name TEXT   what to call it\n"
              "Limits:\n"
              "  --count N   how many,\n"
              "              from 1 to 9\n"
              "That is all.\n");
    EXPECT_EQ(engine::Flags::Choices({"a", "b", "c"}), "a, b or c");
    // The comma appears from three choices on; two are joined by "or" alone.
    EXPECT_EQ(engine::Flags::Choices({"a", "b"}), "a or b");
    EXPECT_EQ(engine::Flags::Choices({"a"}), "a");
}
