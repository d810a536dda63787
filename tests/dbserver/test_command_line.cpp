/*
 * Checks how CommandLine::Parse turns an argument list into options, without starting a server.
 * One test walks a table of numeric flags, trying both ends of each range and the values just
 * outside it; the other covers the defaults, addresses, file flags, switches and the wording of
 * refusals. Both lean on the same contract: on success the result tests true and can be
 * dereferenced, on refusal it tests false and error holds the reason.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dbserver/CommandLine.h"

using dbserver::CommandLine;

TEST(GrainfitDbFlags, EachLimitTakesItsRangeAndRefusesOnePastIt) {
    struct Row {
        const char* flag;
        const char* low;   // the smallest value taken
        const char* high;  // the largest
        // Reads the flag's field back from the parsed result, widened to one type so that a single
        // comparison against std::stoull serves the whole table.
        std::function<unsigned long long(const CommandLine&)> read;
    };
    const Row rows[] = {
        {"--max-body", "1", "1099511627776", [](auto& c) { return c.options.maxWriteBytes; }},
        {"--max-values", "1", "4294967296", [](auto& c) { return c.options.router.maxBodyValues; }},
        {"--max-connections", "1", "1000000", [](auto& c) { return c.options.maxConnections; }},
        {"--max-per-address", "0", "1000000", [](auto& c) { return c.options.maxPerAddress; }},
        {"--idle-timeout", "1", "86400", [](auto& c) { return c.options.idleTimeoutSeconds; }},
        {"--body-timeout", "1", "86400", [](auto& c) { return c.options.bodyTimeoutSeconds; }},
        {"--head-timeout", "1", "86400", [](auto& c) { return c.options.headTimeoutSeconds; }},
        {"--threads", "1", "256", [](auto& c) { return c.options.threads; }},
        {"--workers", "1", "1024", [](auto& c) { return c.options.workers; }},
        {"--keep-alive-ms", "10", "3600000",
         [](auto& c) {
             return static_cast<unsigned long long>(c.options.stream.keepAlive.count());
         }},
        {"--port", "0", "65535",
         [](auto& c) { return static_cast<unsigned long long>(c.options.port); }},
    };
    for (const Row& r : rows) {
        for (const char* edge : {r.low, r.high}) {
            std::string error;
            const auto c = CommandLine::Parse({r.flag, edge}, error);
            ASSERT_TRUE(c) << r.flag << " " << edge << ": " << error;
            EXPECT_EQ(r.read(*c), std::stoull(edge)) << r.flag;
        }
        // The value just under the range, as text: "9" for --keep-alive-ms, whose lowest is 10. A
        // low of 0 gets "-1" spelled out, because 0 - 1 in unsigned arithmetic would wrap to a
        // huge number.
        const std::string below =
            r.low == std::string("0") ? "-1" : std::to_string(std::stoull(r.low) - 1);
        for (const std::string& bad :
             {below, std::to_string(std::stoull(r.high) + 1), std::string("abc")}) {
            std::string error;
            EXPECT_FALSE(CommandLine::Parse({r.flag, bad}, error)) << r.flag << " " << bad;
            // A refusal must quote the rejected text and also mention the upper limit: --port
            // 65536 has to give an error containing both "65536" in quotes and 65535.
            EXPECT_NE(error.find("\"" + bad + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(std::string(r.high)), std::string::npos)
                << "names the choices: " << error;
        }
    }
}

TEST(GrainfitDbFlags, AddressesFilesAndSwitches) {
    std::string error;
    const auto none = CommandLine::Parse({}, error);
    ASSERT_TRUE(none) << error;
    EXPECT_EQ(none->options.port, 9000);
    EXPECT_EQ(none->options.host, "127.0.0.1");
    EXPECT_FALSE(none->help || none->version);

    // The brackets keep the colons of an IPv6 address apart from the one before the port, and the
    // parsed host comes without them.
    const auto v6 = CommandLine::Parse({"--listen", "[::1]:0", "--data", "d", "--rules", "r.json",
                                        "--secret-file", "s", "--seed-config", "c.json", "-h"},
                                       error);
    ASSERT_TRUE(v6) << error;
    EXPECT_EQ(v6->options.host, "::1");
    EXPECT_EQ(v6->options.port, 0);
    EXPECT_EQ(v6->options.dataDir, "d");
    EXPECT_EQ(v6->options.rulesFile, "r.json");
    EXPECT_EQ(v6->secretFile, "s");
    EXPECT_EQ(v6->seedConfig, "c.json");
    EXPECT_TRUE(v6->help);

    // --port and --host set one by one the two fields that --listen sets together.
    const auto split =
        CommandLine::Parse({"--port", "81", "--host", "0.0.0.0", "--version"}, error);
    ASSERT_TRUE(split) << error;
    EXPECT_EQ(split->options.host, "0.0.0.0");
    EXPECT_EQ(split->options.port, 81);
    EXPECT_TRUE(split->version);

    struct Row {
        std::vector<std::string> args;
        const char* error;
    };
    const Row rows[] = {
        {{"--listen", "nocolon"}, "--listen needs HOST:PORT, not \"nocolon\""},
        {{"--listen", ":80"}, "--listen needs HOST:PORT"},
        {{"--listen", "host:"}, "bad port in --listen \"host:\""},
        {{"--listen", "host:65536"},
         "bad port in --listen \"host:65536\": choose a whole number from 0 to 65535"},
        {{"--port", "8o"}, "bad port \"8o\""},
        {{"--host", ""}, "--host needs an address"},
        {{"--data", ""}, "--data needs a folder"},
        {{"--data"}, "--data needs a value"},
        {{"--version", "--colour"}, "unknown flag \"--colour\""},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(CommandLine::Parse(r.args, error)) << r.error;
        // rfind with position 0 can match only at the very start, so each row gives a required
        // beginning and the error may go on after it.
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
}
