/*
 * Checks the SQLite settings store against real files: reopening, damage, a killed writer, missing
 * write access, odd numbers, a blocked commit and file permissions. Each case works in a TempDir
 * of its own, and values are usually written through one store and read through another, so that
 * they must have come from disk. Where a crash or missing rights matter, a forked child does the
 * work and reports by exit code or pipe. Raw sqlite3 connections look at the file, or disturb it,
 * from outside the store.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/services/SettingsStore.h"
#include "unit/TestWorld.h"

using engine::SettingsStore;

TEST(SettingsStore, ValuesSurviveReopenAndAbsentKeysReadTheirDefault) {
    TempDir dir;
    {
        // Destroyed at the end of this block, before the file is opened again, so the values read
        // below cannot come from its memory.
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

// A new store is made whole under another name and renamed into place: it opens in WAL mode with
// its table, nothing of the making is left beside it, and a half-made one from a crash is replaced.
TEST(SettingsStore, ANewStoreIsMadeWholeAndALeftoverHalfMadeOneIsReplaced) {
    for (const bool leftover : {false, true}) {
        TempDir dir;
        // Imitates a run that died while making the store. Neither file is a real database or
        // journal, so Open has to discard them instead of building on them.
        if (leftover) {
            std::ofstream(dir.File("s.db.new")) << "half a store";
            std::ofstream(dir.File("s.db.new-journal")) << "x";
        }
        {
            SettingsStore s;
            ASSERT_TRUE(s.Open(dir.File("s.db")));
            EXPECT_EQ(s.GetInt("coin", 5), 5);
            s.SetInt("coin", 9);
        }
        // Only the names of the half-made store are listed; the finished store's own journal files
        // are not the concern here.
        for (const char* gone : {"s.db.new", "s.db.new-wal", "s.db.new-shm", "s.db.new-journal"})
            EXPECT_FALSE(std::filesystem::exists(dir.File(gone))) << gone << (leftover ? ", after a leftover" : "");
        sqlite3* db = nullptr;
        // A separate read-only connection cannot change the mode it asks about. WAL mode is
        // recorded in the database file itself, so this connection sees what the store chose.
        ASSERT_EQ(sqlite3_open_v2(dir.File("s.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode;", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // The text belongs to the statement, so it is compared before sqlite3_finalize frees it.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
        sqlite3_finalize(st);
        sqlite3_close(db);
        SettingsStore again;
        ASSERT_TRUE(again.Open(dir.File("s.db")));
        EXPECT_EQ(again.GetInt("coin", 5), 9);
    }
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
        // 500 values of 100 characters spread the database over many pages, so cutting it to a
        // third keeps a real beginning but loses pages that it needs.
        for (int i = 0; i < 500; ++i) s.SetString("k" + std::to_string(i), std::string(100, 'x'));
        // In WAL mode committed rows may still sit in the file beside the database; closing the
        // last connection moves them over, so the bytes are read after that.
        s.Close();
        std::ifstream in(dir.File("s.db"), std::ios::binary);
        truncated.assign(std::istreambuf_iterator<char>(in), {});
        truncated.resize(truncated.size() / 3);
    }
    // SQLite takes an empty file for a new database, so each case has content. The last is 8192
    // zero bytes and one more, which is no whole number of pages.
    const Case cases[] = {{"garbage", "this is not a database at all, just words and more words....."},
                          {"truncated", truncated},
                          {"zeros", std::string(8192, '\0') + "x"}};
    for (const Case& c : cases) {
        TempDir dir;
        {
            // The block closes the stream, which writes out its buffer before the store opens the
            // file.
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
        // The replacement must accept and commit values too, not just answer with defaults.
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
            // The text grows from 0 to 96 * 50 = 4800 characters and starts over, so the kill can
            // land in commits of very different size.
            s.SetString("big", std::string(static_cast<std::size_t>(i % 97) * 50, 'z'));
            // The number i goes to the parent only after the flush holding key i succeeded, so
            // each number received is a value that the file must contain. A failed flush sends
            // nothing.
            if (s.Flush() && write(ack[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // A pipe reports its end only when all write ends are closed. If the parent kept its own, read
    // would block forever once the child had died.
    close(ack[1]);
    int last = -1, got = 0;
    while (last < 200 && read(ack[0], &got, sizeof got) == sizeof got) last = got;
    // SIGKILL cannot be caught, so the child gets no chance to close its store.
    kill(child, SIGKILL);
    // Whatever the child managed after our last read was flushed too; only the acknowledged ones count.
    waitpid(child, nullptr, 0);
    close(ack[0]);
    // A child that stopped early fails here, instead of passing with few keys to check.
    ASSERT_GE(last, 200);
    SettingsStore s;
    ASSERT_TRUE(s.Open(file));
    // Recovery after the kill must not take the store for damaged, which would replace it by
    // defaults.
    EXPECT_TRUE(s.MovedAsideTo().empty());
    for (int i = 0; i <= last; ++i) ASSERT_EQ(s.GetInt("k" + std::to_string(i), -1), i) << "key " << i;
}

namespace {
// Runs `check` in a child process that cannot write `folder`: the folder is made read-only, and
// when the tests run as root (whom modes do not stop) the child also gives up root. The child's
// exit code is the check's answer: 0 when all went well, else the number of the failed step.
int InReadOnlyFolder(const std::filesystem::path& folder, const std::function<int()>& check) {
    namespace fs = std::filesystem;
    // Reading and entering the folder stay allowed, so its files can be opened, but no journal can
    // be created beside them.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // As root the check runs as another user; the store's files are its owner's alone, so that
    // user is let read them, as their owner could.
    if (geteuid() == 0)
        for (const auto& entry : fs::directory_iterator(folder))
            fs::permissions(entry.path(), fs::perms::others_read, fs::perm_options::add);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process has no right to change
        // its group any more. Exit code 100 keeps this failure apart from the numbered steps of
        // the check.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
        // _exit leaves out the exit handlers and static destructors that the child inherited from
        // the test program.
        _exit(check());
    }
    int status = -1;
    waitpid(child, &status, 0);
    // Write access comes back before the return, so the caller can open the store normally again.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    // A child ended by a signal has no exit code; 200 stands for that and matches no step.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// What a healthy store that cannot be written must do: read everything, move nothing, keep nothing.
int ReadOnlyStoreBehaves(const std::string& file, SettingsStore::Access access) {
    // Failures are returned as step numbers because this may run in a forked child, where a failed
    // expectation would not reach the parent's test result. The capture exists before Open so that
    // step 5 can find a warning logged there.
    LogCapture log;
    SettingsStore s;
    if (!s.Open(file, access)) return 1;
    if (!s.IsReadOnly() || s.KeepsChanges()) return 2;
    if (s.GetInt("coin", 100) != 345 || s.GetString("FbId", "") != "player 7") return 3;
    if (!s.MovedAsideTo().empty() || !std::filesystem::exists(file)) return 4;
    if (!log.Contains("changes will not be kept")) return 5;
    s.SetInt("coin", 1);
    if (s.GetInt("coin", 0) != 1) return 6;  // the run itself sees its changes
    // With a change waiting that cannot be stored, neither way of saving may report success.
    if (s.Flush() || s.CommitPending()) return 7;
    s.Close();
    return 0;
}

// A store holding coin 345 and FbId "player 7"; with `crashed`, its writer was killed after the
// commit, so the values are still in the journal beside the file.
void MakeStore(const std::string& file, bool crashed) {
    // The writer needs a process of its own to end without closing: _exit runs no destructor for
    // the store, so the committed values stay in the -wal file.
    const pid_t child = fork();
    if (child == 0) {
        SettingsStore s;
        s.Open(file);
        s.SetInt("coin", 345);
        s.SetString("FbId", "player 7");
        if (!s.Flush()) _exit(1);
        if (crashed) _exit(0);  // no close: the journal stays
        s.Close();
        _exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
}
}  // namespace

TEST(SettingsStore, AHealthyStoreThatCannotBeWrittenIsReadAndKeptAsItIs) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        bool crashed;
        bool readOnlyFolder;  // else the store is told to open read-only
    };
    // The rows cross the two ways to be read-only with an orderly and a crashed writer.
    const Case cases[] = {
        {"opened read-only on purpose", false, false},
        {"in a read-only folder", false, true},
        {"in a read-only folder, its journal left by a crash", true, true},
        {"opened read-only on purpose, its journal left by a crash", true, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.File("settings #1 %?.db");  // characters a file: URI must escape
        MakeStore(file, c.crashed);
        // Confirms the setup: closing the last connection removes the -wal file, so it is there
        // only after a crash. Otherwise the crash rows could pass with no journal to read.
        ASSERT_EQ(fs::exists(file + "-wal"), c.crashed) << c.what;
        // With Auto the store has to find out for itself that it cannot write, which takes the
        // locked folder; with ReadOnly it is told, so the check runs in this process.
        const int step = c.readOnlyFolder ? InReadOnlyFolder(dir.Path(), [&] {
            return ReadOnlyStoreBehaves(file, SettingsStore::Access::Auto);
        })
                                          : ReadOnlyStoreBehaves(file, SettingsStore::Access::ReadOnly);
        EXPECT_EQ(step, 0) << c.what << ": failed at step " << step;
        // The store that did the run is gone, perhaps with its process, so a file moved aside is
        // looked for by name.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
        for (const auto& n : names) EXPECT_EQ(n.find("damaged"), std::string::npos) << c.what << ": " << n;
        SettingsStore later;
        // Opened with normal access, it must still read 345 and not the 1 that the read-only run
        // set for itself.
        ASSERT_TRUE(later.Open(file)) << c.what;
        EXPECT_EQ(later.GetInt("coin", 100), 345) << c.what << ": the read-only run changed nothing";
    }
}

TEST(SettingsStore, NumbersBeyondAnIntReadAsAbsentWithALogLine) {
    TempDir dir;
    const std::string file = dir.File("s.db");
    {
        // Opening and closing once creates the file with the settings table that the raw inserts
        // need.
        SettingsStore s;
        ASSERT_TRUE(s.Open(file));
        s.Close();
    }
    // max and min are the ends of an int and must be read; one step past either end must be
    // refused, not wrapped, as 2147483648 cut to 32 bits would become -2147483648.
    const std::pair<const char*, long long> rows[] = {{"max", 2147483647LL},       {"min", -2147483648LL},
                                                      {"above", 2147483648LL},     {"below", -2147483649LL},
                                                      {"huge", 9223372036854775807LL}, {"zero", 0}};
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    for (const auto& [key, value] : rows) {
        const std::string sql =
            "INSERT INTO settings (key, value) VALUES ('" + std::string(key) + "', " + std::to_string(value) + ");";
        ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }
    sqlite3_exec(raw, "INSERT INTO settings (key, value) VALUES ('real', 1.5);", nullptr, nullptr, nullptr);
    sqlite3_close(raw);

    LogCapture log;
    SettingsStore s;
    ASSERT_TRUE(s.Open(file));
    EXPECT_TRUE(s.MovedAsideTo().empty()) << "a store with odd values is still healthy";
    for (const auto& [key, value] : rows) {
        // GetInt, HasKey and the log must agree: a number out of range gives the default, counts
        // as absent and is named in the log. 77 is not among the stored values, so it can only be
        // the default.
        const bool fits = value >= INT_MIN && value <= INT_MAX;
        EXPECT_EQ(s.GetInt(key, 77), fits ? static_cast<int>(value) : 77) << key;
        EXPECT_EQ(s.HasKey(key), fits) << key;
        EXPECT_EQ(log.Contains(std::string("ignoring key ") + key + ":"), !fits) << key;
    }
    // A fraction gives the default and is not cut to 1.
    EXPECT_EQ(s.GetInt("real", 5), 5);
}

TEST(SettingsStore, AFailedCommitKeepsItsKeysLogsOnceAndSucceedsLater) {
    TempDir dir;
    const std::string file = dir.File("s.db");
    SettingsStore s;
    ASSERT_TRUE(s.Open(file));
    // From here Flush only notes that a commit is wanted and CommitPending does the writing, so
    // Flush returns true even while the database is locked.
    s.SetFrameCommits(true);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);  // holds the write lock

    LogCapture log;
    s.SetInt("coin", 5);
    s.SetString("savegamegrainfit", "0,0");
    EXPECT_TRUE(s.Flush()) << "a flush in a frame only asks for the commit";
    // Each try meets the same lock and must fail without dropping the two waiting keys.
    for (int frame = 0; frame < 3; ++frame) EXPECT_FALSE(s.CommitPending()) << frame;
    EXPECT_TRUE(s.HasPending());
    EXPECT_EQ(s.CommitCount(), 0);
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [](const std::string& l) { return l.find("commit failed") != std::string::npos; }),
              1)
        << "logged once, not at every retry";

    sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Replaces the 5 that is still waiting, so the commit has to carry the newest value.
    s.SetInt("coin", 6);
    EXPECT_TRUE(s.CommitPending());
    EXPECT_FALSE(s.HasPending());
    EXPECT_EQ(s.CommitCount(), 1) << "both keys in one commit";
    EXPECT_TRUE(log.Contains("commits succeed again"));
    // A second store shows what was committed, not what the first one holds in memory.
    SettingsStore disk;
    ASSERT_TRUE(disk.Open(file));
    EXPECT_EQ(disk.GetInt("coin", 0), 6);
    EXPECT_EQ(disk.GetString("savegamegrainfit", ""), "0,0");
}

// The store keeps the sign-in token, so other users of the machine may not read it.
TEST(SettingsStore, TheStoreAndAFolderMadeForItAreTheOwnersAlone) {
    namespace fs = std::filesystem;
    TempDir dir;
    // Neither folder exists yet, so Open has to create both levels.
    const fs::path folder = dir.Path() / "new" / "data";
    SettingsStore s;
    ASSERT_TRUE(s.Open((folder / "settings.db").string()));
    s.SetString("auth_token", "uid.signature");
    ASSERT_TRUE(s.Flush());
    // The mask keeps the read, write and execute bits of owner, group and others, so a right for
    // anybody else breaks the equality. The file must be 0600; the folder must be 0700, as it
    // cannot be entered without the execute right.
    EXPECT_EQ(fs::status(folder / "settings.db").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}
