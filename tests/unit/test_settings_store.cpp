#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/services/SettingsStore.h"
#include "unit/TestWorld.h"

using engine::SettingsStore;

TEST(SettingsStore, ValuesSurviveReopenAndAbsentKeysReadTheirDefault) {
    TempDir dir;
    {
        SettingsStore s;
        ASSERT_TRUE(s.Open(dir.File("s.db")));
        EXPECT_EQ(s.GetInt("coin", 100), 100);
        s.SetInt("coin", 42);
        s.SetString("name", "Grain \"fit\" 漢字");
        ASSERT_TRUE(s.Flush());
        s.SetInt("unflushed", 7);  // committed by Close, as at a normal exit
    }
    SettingsStore s;
    ASSERT_TRUE(s.Open(dir.File("s.db")));
    EXPECT_EQ(s.GetInt("coin", 100), 42);
    EXPECT_EQ(s.GetString("name", ""), "Grain \"fit\" 漢字");
    EXPECT_EQ(s.GetInt("unflushed", 0), 7);
    EXPECT_EQ(s.GetInt("name", -1), -1) << "a text read as a number gives the default";
    EXPECT_EQ(s.GetString("coin", "x"), "x");
}

TEST(SettingsStore, DamagedFilesAreMovedAsideAndReplacedByDefaults) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string truncated;
    {
        TempDir dir;
        SettingsStore s;
        s.Open(dir.File("s.db"));
        for (int i = 0; i < 500; ++i) s.SetString("k" + std::to_string(i), std::string(100, 'x'));
        s.Close();
        std::ifstream in(dir.File("s.db"), std::ios::binary);
        truncated.assign(std::istreambuf_iterator<char>(in), {});
        truncated.resize(truncated.size() / 3);
    }
    const Case cases[] = {{"garbage", "this is not a database at all, just words and more words....."},
                          {"truncated", truncated},
                          {"zeros", std::string(8192, '\0') + "x"}};
    for (const Case& c : cases) {
        TempDir dir;
        {
            std::ofstream out(dir.File("s.db"), std::ios::binary);
            out << c.bytes;
        }
        LogCapture log;
        SettingsStore s;
        EXPECT_TRUE(s.Open(dir.File("s.db"))) << c.what;
        EXPECT_EQ(s.GetInt("coin", 100), 100) << c.what;
        EXPECT_TRUE(log.Contains("moved aside")) << c.what;
        ASSERT_FALSE(s.MovedAsideTo().empty()) << c.what;
        EXPECT_TRUE(std::filesystem::exists(s.MovedAsideTo())) << c.what << ": the damaged file is kept";
        s.SetInt("coin", 5);
        EXPECT_TRUE(s.Flush()) << c.what;
    }
}

TEST(SettingsStore, KilledWriterLeavesEveryFlushedValue) {
    TempDir dir;
    const std::string file = dir.File("s.db");
    int ack[2];
    ASSERT_EQ(pipe(ack), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ack[0]);
        SettingsStore s;
        s.Open(file);
        for (int i = 0;; ++i) {
            s.SetInt("k" + std::to_string(i), i);
            s.SetString("big", std::string(static_cast<std::size_t>(i % 97) * 50, 'z'));
            if (s.Flush() && write(ack[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(ack[1]);
    int last = -1, got = 0;
    while (last < 200 && read(ack[0], &got, sizeof got) == sizeof got) last = got;
    kill(child, SIGKILL);
    // Whatever the child managed after our last read was flushed too; only the acknowledged ones count.
    waitpid(child, nullptr, 0);
    close(ack[0]);
    ASSERT_GE(last, 200);
    SettingsStore s;
    ASSERT_TRUE(s.Open(file));
    EXPECT_TRUE(s.MovedAsideTo().empty());
    for (int i = 0; i <= last; ++i) ASSERT_EQ(s.GetInt("k" + std::to_string(i), -1), i) << "key " << i;
}
