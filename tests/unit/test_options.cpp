/*
 * Feeds argument lists to Options::Parse and checks both of its results: the options it returns,
 * which are empty on failure, and the message it writes to error. One test goes through lists that
 * must parse, the other through a table of bad ones, each paired with a piece of the message it
 * must give. Both work in a TempDir, so the paths handed over point at a real file, a real folder
 * or a free name.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/Options.h"
#include "unit/TestWorld.h"

TEST(OptionsTest, GoodFlagsParse) {
    TempDir dir;
    const std::string script = dir.File("s.txt");
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // Parse tests that it can be read.
    std::ofstream(script) << "scene\n";
    std::string error;
    // The seed is 2 to the power 64 minus 1, the largest value that 64 bits hold.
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
    EXPECT_TRUE(Options::Parse({"--audio-out", "mix.wav", "--headless"}, error))
        << "beside the run, in any order";
    // The first list names its type and the braced ones after it take theirs from it. The failure
    // message prints args[1], so a row needs at least two entries.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--language", "sp"},
                                                 {"--language", "pt-BR"},
                                                 {"--language", "xx"},
                                                 {"--mode", "classic", "--scene", "ClassicScene"},
                                                 {"--scene", "SplashScene"},
                                                 {"--database-url", "https://example.invalid/db"},
                                                 {"--database-url", "http://127.0.0.1:9000"}})
        EXPECT_TRUE(Options::Parse(args, error)) << args[1] << ": " << error;
    const auto asked = Options::Parse({"--version", "--help"}, error);
    ASSERT_TRUE(asked);
    EXPECT_TRUE(asked->version && asked->help);
}

TEST(OptionsTest, BadValuesAreClearErrors) {
    TempDir dir;
    // A plain file, for the --data-dir row that must be refused for pointing at one.
    std::ofstream(dir.File("file")) << "x";
    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    // A seed with too many digits gets a message naming the limit, apart from the one for text
    // that is no whole number. Names are matched by case: Level and homescene are refused.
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
        {{"--mode", "Level"}, "unknown --mode \"Level\": choose grainfit, hard, level or classic"},
        {{"--scene", "homescene"},
         "unknown --scene \"homescene\": choose HomeScene, GrainfitScene, ClassicScene or"},
        {{"--language", "klingon"}, "unknown --language \"klingon\": choose TR, EN, CN"},
        {{"--language", "e"}, "a locale such as es_ES"},
        {{"--language", "e1_ES"}, "unknown --language"},
        {{"--database-url", "server.lan:9000"}, "\"server.lan:9000\" is not a web address"},
        {{"--database-url", "HTTP://x"}, "must start with http:// or https://"},
    };
    for (const Row& r : rows) {
        // Fresh for each row, so a message left by an earlier row cannot satisfy the search below.
        std::string error;
        EXPECT_FALSE(Options::Parse(r.args, error)) << r.error;
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}
