#include <gtest/gtest.h>

#include <fstream>

#include "app/Options.h"
#include "unit/TestWorld.h"

TEST(OptionsTest, GoodFlagsParse) {
    TempDir dir;
    const std::string script = dir.File("s.txt");
    std::ofstream(script) << "scene\n";
    std::string error;
    const auto o = Options::Parse({"--headless", "--seed", "18446744073709551615", "--script", script, "--resources",
                                   dir.Path().string(), "--language", "SP", "--mode", "level"},
                                  error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->seed, 18446744073709551615ull);
    EXPECT_EQ(o->script, script);
    EXPECT_TRUE(Options::Parse({"--script", "-"}, error)) << "standard input";
    const auto recorded = Options::Parse({"--headless", "--audio-out", dir.File("mix.wav")}, error);
    ASSERT_TRUE(recorded) << error;
    EXPECT_EQ(recorded->audioOut, dir.File("mix.wav"));
    EXPECT_TRUE(Options::Parse({"--audio-out", "mix.wav", "--headless"}, error)) << "beside the run, in any order";
}

TEST(OptionsTest, BadValuesAreClearErrors) {
    TempDir dir;
    std::ofstream(dir.File("file")) << "x";
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    const Row rows[] = {
        {{"--seed", "99999999999999999999999"}, "at most 18446744073709551615"},
        {{"--seed", "abc"}, "whole number"},
        {{"--seed", "-1"}, "whole number"},
        {{"--seed", ""}, "whole number"},
        {{"--seed", "12x"}, "whole number"},
        {{"--seed"}, "needs a value"},
        {{"--script", "/nonexistent/script.txt"}, "cannot be read"},
        {{"--script", dir.Path().string()}, "cannot be read"},
        {{"--resources", "/nonexistent/resources"}, "not a folder"},
        {{"--data-dir", dir.File("file")}, "is a file"},
        {{"--fly"}, "unknown flag"},
        {{"--audio-out", dir.File("mix.wav")}, "add --headless"},
        {{"--headless", "--audio-out"}, "needs a value"},
        {{"--headless", "--audio-out", dir.Path().string()}, "not a file in an existing folder"},
        {{"--headless", "--audio-out", "/nonexistent/folder/mix.wav"}, "not a file in an existing folder"},
        {{"--headless", "\xff"}, "unknown flag"},
    };
    for (const Row& r : rows) {
        std::string error;
        EXPECT_FALSE(Options::Parse(r.args, error)) << r.error;
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}
