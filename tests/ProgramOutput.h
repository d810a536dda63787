// Shared by the tests of both programs: a program's output for some flags, and the check that
// its --help gives every flag a line of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

namespace testsupport {

// What program prints on stdout for flags, and its exit status (-1 when it did not exit).
inline std::pair<std::string, int> RunProgram(const std::string& program,
                                              const std::string& flags) {
    FILE* p = popen(("'" + program + "' " + flags + " 2>/dev/null").c_str(), "r");
    if (!p) return {"", -1};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Each of flags starts a help line of its own ("  --flag ..."), and no other line does.
template <std::size_t N>
void ExpectALinePerFlag(const std::string& help, const char* const (&flags)[N]) {
    for (const std::string flag : flags) {
        const std::size_t at = help.find("\n  " + flag);
        ASSERT_NE(at, std::string::npos) << flag;
        const char after = help[at + 3 + flag.size()];
        EXPECT_TRUE(after == ' ' || after == ',') << flag;
    }
    std::size_t lines = 0;
    for (std::size_t at = help.find("\n  --"); at != std::string::npos;
         at = help.find("\n  --", at + 1))
        ++lines;
    EXPECT_EQ(lines, N) << help;
}

}  // namespace testsupport
