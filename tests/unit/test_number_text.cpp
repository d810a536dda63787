/*
 * Runs one table of texts through both float parsers, ParseFloatText and ParseFloatTextPortable,
 * and holds them to the same verdict. An accepted text must give the row's value from both; a
 * refused one must leave the output as it was before the call.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/NumberText.h"

namespace {

struct FloatCase {
    std::string text;
    bool ok;
    float value;
};

// The browser build parses without from_chars: both forms must take and refuse the same texts.
TEST(NumberText, BothFormsAgreeOnWhatAFloatIs) {
    // 1e99 is well formed but past the range of a float, so it is refused. The last row passes its
    // length of 2, or the string would end at the zero byte and read as a valid 1.
    const FloatCase cases[] = {
        {"0", true, 0.0f},  {"12.5", true, 12.5f},  {"-3", true, -3.0f},
        {".5", true, 0.5f}, {"1e3", true, 1000.0f}, {"2.5E-1", true, 0.25f},
        {"", false, 0},     {"-", false, 0},        {" 1", false, 0},
        {"1 ", false, 0},   {"+1", false, 0},       {"0x10", false, 0},
        {"inf", false, 0},  {"-inf", false, 0},     {"nan", false, 0},
        {"1e99", false, 0}, {"1.5.2", false, 0},    {"12abc", false, 0},
        {"1e", false, 0},   {"--1", false, 0},      {std::string("1\0", 2), false, 0},
    };
    for (const FloatCase& c : cases) {
        float native = -99, portable = -99;
        EXPECT_EQ(engine::ParseFloatText(c.text, native), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(engine::ParseFloatTextPortable(c.text, portable), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_FLOAT_EQ(native, c.value) << c.text;
            EXPECT_FLOAT_EQ(portable, c.value) << c.text;
        } else {
            EXPECT_EQ(native, -99) << "a refused text leaves the value alone: " << c.text;
            EXPECT_EQ(portable, -99) << "a refused text leaves the value alone: " << c.text;
        }
    }
}

}  // namespace
