/*
 * Checks how PlayerAccount keeps an id and a token as one pair in the settings store. SignIn
 * checks the pair and writes both, SignOut empties both, and Stored reads them back, giving a
 * signed-out account when either is missing or unusable. The tests put values in through SignIn or
 * straight into the TestWorld's store, then look at the account, the log and, through a second
 * store, the file itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "core/PlayerAccount.h"
#include "platform/services/SettingsStore.h"
#include "unit/TestWorld.h"

namespace {

const std::string TOKEN = "uid.signature-7f3a";

// What a reopened copy of the store file holds under both keys.
std::pair<std::string, std::string> OnDisk(const TestWorld& w) {
    // A second store on the same file sees what has been committed, not what w.store still holds
    // in memory. The "?" default tells a missing key from one holding empty text, which is what
    // signing out leaves.
    engine::SettingsStore other;
    if (!other.Open(w.dir.File("settings.db"))) return {"?", "?"};
    return {other.GetString(PlayerAccount::ID_KEY, "?"),
            other.GetString(PlayerAccount::TOKEN_KEY, "?")};
}

}  // namespace

TEST(PlayerAccountTest, SignInAndSignOutWriteTheIdAndTokenTogetherInOneCommit) {
    TestWorld w;
    EXPECT_FALSE(PlayerAccount::Stored().SignedIn()) << "a fresh install";
    w.Frames(1);
    // Counted after a frame has run, so that writes pending from the setup do not get added to
    // those of SignIn.
    const int before = w.store.CommitCount();
    ASSERT_TRUE(PlayerAccount::SignIn("p-42_a", TOKEN));
    w.Frames(1);
    // One commit for two keys: with two, a stop in between could leave an id without its token on
    // disk.
    EXPECT_EQ(w.store.CommitCount(), before + 1);
    EXPECT_EQ(OnDisk(w), std::make_pair(std::string("p-42_a"), TOKEN));
    const PlayerAccount in = PlayerAccount::Stored();
    EXPECT_TRUE(in.SignedIn());
    EXPECT_EQ(in.Id(), "p-42_a");
    EXPECT_EQ(in.Token(), TOKEN);

    PlayerAccount::SignOut();
    w.Frames(1);
    EXPECT_EQ(w.store.CommitCount(), before + 2);
    EXPECT_EQ(OnDisk(w), std::make_pair(std::string(), std::string()));
    const PlayerAccount out = PlayerAccount::Stored();
    EXPECT_FALSE(out.SignedIn());
    EXPECT_EQ(out.Id(), "");
    EXPECT_EQ(out.Token(), "");
}

TEST(PlayerAccountTest, AnAccountKeptByAnEarlierGameIsReadAsItWas) {
    TestWorld w;
    // The key names are spelled out here instead of using ID_KEY and TOKEN_KEY, so changing those
    // constants fails this test before it loses players their stored accounts.
    w.store.SetString("FbId", "100000000000042");
    w.store.SetString("auth_token", TOKEN);
    const PlayerAccount a = PlayerAccount::Stored();
    EXPECT_TRUE(a.SignedIn());
    EXPECT_EQ(a.Id(), "100000000000042");
    EXPECT_EQ(a.Token(), TOKEN);
}

TEST(PlayerAccountTest, ADamagedOrHalfWrittenAccountReadsAsSignedOutWithALogLine) {
    struct Row {
        const char* what;
        std::variant<int, std::string> id, token;  // an empty text: not stored at all
        const char* says;
    };
    // The long texts are one byte past their limits, 65 for 64 and 1025 for 1024. In each row one
    // half is at fault or missing while the other would be accepted.
    const Row rows[] = {
        {"an id without its token", std::string("p42"), std::string(), "has an id but no token"},
        {"a token without its id", std::string(), TOKEN, "has a token but no id"},
        {"an id stored as a number", 42, TOKEN, "is not text"},
        {"a token stored as a number", std::string("p42"), 7, "is not text"},
        {"an id that is a path", std::string("../p42"), TOKEN, "has an id that cannot be used"},
        {"an id of invalid UTF-8", std::string("p\xff"), TOKEN, "has an id that cannot be used"},
        {"an id past 64 bytes", std::string(65, 'a'), TOKEN, "has an id that cannot be used"},
        {"a token with a space", std::string("p42"), std::string("a b"),
         "has a token that cannot be used"},
        {"a token with a line break", std::string("p42"), std::string("a\r\nX: y"),
         "has a token that cannot be used"},
        {"a token past 1024 bytes", std::string("p42"), std::string(1025, 't'),
         "has a token that cannot be used"},
    };
    for (const Row& r : rows) {
        // A new world for each row: put leaves a key untouched for an empty text, so a value from
        // an earlier row would otherwise stay in place.
        TestWorld w;
        auto put = [&](const char* key, const std::variant<int, std::string>& v) {
            // get_if gives null when the variant holds text, which sends the value on to the
            // string branches.
            if (const int* n = std::get_if<int>(&v))
                w.store.SetInt(key, *n);
            else if (!std::get<std::string>(v).empty())
                w.store.SetString(key, std::get<std::string>(v));
        };
        put(PlayerAccount::ID_KEY, r.id);
        put(PlayerAccount::TOKEN_KEY, r.token);
        // A snapshot from before the read, to show that Stored does not repair or delete what it
        // refuses.
        const auto kept = w.store.All();
        LogCapture log;
        const PlayerAccount a = PlayerAccount::Stored();
        EXPECT_FALSE(a.SignedIn()) << r.what;
        EXPECT_EQ(a.Id(), "") << r.what;
        EXPECT_EQ(a.Token(), "") << r.what;
        EXPECT_TRUE(log.Contains("Stored player account " + std::string(r.says))) << r.what;
        EXPECT_EQ(w.store.All(), kept) << r.what << ": read, never rewritten";
        // The log names the fault but must not carry the token itself.
        for (const std::string& line : log.lines)
            EXPECT_EQ(line.find(TOKEN), std::string::npos) << line;
    }
}

TEST(PlayerAccountTest, AnUnusablePairIsRefusedAndTheAccountKept) {
    TestWorld w;
    ASSERT_TRUE(PlayerAccount::SignIn("p42", TOKEN));
    // Two rows join a usable id with a bad token. If SignIn stored the id before checking the
    // token, p43 would show up in the reads below.
    const std::pair<std::string, std::string> bad[] = {
        {"", TOKEN}, {"p43", ""}, {"a/b", TOKEN}, {"p43", "two words"}, {"p\xff", TOKEN}};
    // The account is read back after each refusal, so a partial write shows at the row that caused
    // it.
    for (const auto& [id, token] : bad) {
        LogCapture log;
        EXPECT_FALSE(PlayerAccount::SignIn(id, token)) << id;
        EXPECT_TRUE(log.Contains("Not keeping a player account")) << id;
        EXPECT_EQ(PlayerAccount::Stored().Id(), "p42") << id;
        EXPECT_EQ(PlayerAccount::Stored().Token(), TOKEN) << id;
    }
}
