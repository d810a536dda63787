// grainfit-db as a process: its flags, its signals, and acknowledged writes surviving kill -9.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "DbTestSupport.h"
#include "ProgramOutput.h"

using namespace dbtest;
using nlohmann::json;

TEST(GrainfitDb, WithoutRulesTheGameRulesAreEnforcedAndSaidSo) {
    TempDir dir;
    // Port 0 lets the system choose a free port, so tests can run side by side; Port() then tells
    // which one the server got, and a value of 0 or less means it never came up.
    DbProcess db(dir, {"--port", "0", "--data", dir.File("data")});
    int port = db.Port();
    ASSERT_GT(port, 0) << db.Stderr();
    httplib::Client client("127.0.0.1", port);
    // The pair tells the built-in rules from both open and fully closed ones: a write to an
    // unknown place is refused, while Config can be read without credentials.
    EXPECT_EQ(Call(client, "PUT", "/x.json", "1").status, 401);
    EXPECT_EQ(Call(client, "GET", "/Config.json").status, 200);
    db.Signal(SIGTERM);
    // Waiting for the exit first means the notice is searched for in output that no longer grows.
    db.Wait();
    EXPECT_NE(db.Stderr().find("no --rules: enforcing the game's built-in rules"),
              std::string::npos)
        << db.Stderr();
}

TEST(GrainfitDb, AcknowledgedWritesSurviveKillNine) {
    TempDir dir;
    const std::string data = dir.File("data");
    const std::string open = OpenRulesFile(dir);
    const std::string hostile = "'); DROP TABLE leaves;--";  // a valid key; only ever bound
    {
        // This server lives in its own block, so it is gone before the second one opens the same
        // data folder.
        DbProcess db(dir, {"--port", "0", "--data", data, "--rules", open});
        int port = db.Port();
        ASSERT_GT(port, 0) << db.Stderr();
        httplib::Client client("127.0.0.1", port);
        ASSERT_EQ(Call(client, "PUT", "/Leaderboard/42.json",
                       R"({"CountryCode":"US","FbId":"42","Score":1250,"UserName":"Ann"})")
                      .status,
                  200);
        // The key holds quotes, a semicolon and spaces but none of the characters a key may not
        // contain, so the server has to store it as it stands.
        ASSERT_EQ(Call(client, "PUT", "/" + hostile + ".json", R"({"x":"y"})").status, 200);
        // The scores run from 1251 to 1300, so the value read after the restart shows whether the
        // very last update was kept, not merely some of them.
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(Call(client, "PATCH", "/Leaderboard/42.json",
                           "{\"Score\":" + std::to_string(1251 + i) + "}")
                          .status,
                      200);
        // Deleting a node that never existed is still answered with 200, which makes this the last
        // acknowledged request before the kill.
        ASSERT_EQ(Call(client, "DELETE", "/gone.json").status, 200);
        db.Signal(SIGKILL);  // right after the last acknowledged write
        int status = db.Wait();
        // Proves that the process was ended by the signal, so no shutdown code had a chance to
        // save anything.
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    DbProcess db(dir, {"--port", "0", "--data", data, "--rules", open});
    int port = db.Port();
    ASSERT_GT(port, 0) << db.Stderr();
    httplib::Client client("127.0.0.1", port);
    // Parsed values are compared because member order carries no meaning; 1300 is 1251 + 49, and
    // the other three fields must have come through all the updates untouched.
    EXPECT_EQ(json::parse(Call(client, "GET", "/Leaderboard/42.json").body),
              json::parse(R"({"CountryCode":"US","FbId":"42","Score":1300,"UserName":"Ann"})"));
    EXPECT_EQ(Call(client, "GET", "/" + hostile + "/x.json").body, "\"y\"");
}

TEST(GrainfitDb, StopsCleanlyOnSignalsAndKeepsItsData) {
    TempDir dir;
    const std::string data = dir.File("data");
    const std::string open = OpenRulesFile(dir);
    // Each round starts a new server on the same data folder and posts one child, so the second
    // round also proves that the first one left a folder that can be opened again.
    for (int sig : {SIGTERM, SIGINT}) {
        DbProcess db(dir, {"--host", "127.0.0.1", "--port", "0", "--data", data, "--rules", open});
        int port = db.Port();
        ASSERT_GT(port, 0) << db.Stderr();
        httplib::Client client("127.0.0.1", port);
        ASSERT_EQ(Call(client, "POST", "/runs.json", std::to_string(sig)).status, 200);
        db.Signal(sig);
        int status = db.Wait();
        // An exit code of 0 means the program handled the signal; left to its default action, the
        // signal would kill the process and WIFEXITED would be false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << sig;
    }
    // Uses the single HOST:PORT flag where the rounds above gave host and port apart; both forms
    // must reach the same data.
    DbProcess db(dir, {"--listen", "127.0.0.1:0", "--data", data, "--rules", open});
    int port = db.Port();
    ASSERT_GT(port, 0) << db.Stderr();
    httplib::Client client("127.0.0.1", port);
    // One child from each of the two rounds.
    EXPECT_EQ(json::parse(Call(client, "GET", "/runs.json").body).size(), 2u);
}

TEST(GrainfitDb, BadFlagsAndUnusableFilesEndWithAClearErrorNotACrash) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("broken"));
    // Text where a database should be: opening it has to fail with a message that names the file.
    WriteFile(dir.File("broken/database.sqlite"), std::string(4096, 'x'));
    std::filesystem::create_directories(dir.File("badkey"));
    WriteFile(dir.File("badkey/signing.key"), "not a key\n");
    std::filesystem::create_directories(dir.File("shortkey"));
    // One digit short of the 64 that the message asks for, so length is checked as well as the
    // characters.
    WriteFile(dir.File("shortkey/signing.key"), std::string(63, 'a'));
    // Here signing.key is itself a folder, so the path exists but cannot be read as a file.
    std::filesystem::create_directories(dir.File("keyfolder/signing.key"));
    WriteFile(dir.File("a-file"), "x");  // not JSON either
    std::filesystem::create_directories(dir.File("site/data"));
    WriteFile(dir.File("site/owner"), "secret\n");
    // Gives the site a second name, so the overlap between web folder and data folder can only be
    // seen once the link is resolved.
    std::filesystem::create_directory_symlink(dir.File("site"), dir.File("site-link"));
    // A read rule may not use newData. The error points at column 20, which is the first character
    // of the expression: the quote before it stands in column 19. The J delimiter is needed
    // because the text contains )", which would end a plain raw string.
    WriteFile(dir.File("broken-rules.json"), R"J({"rules":{".read":"newData.exists()"}})J");
    // One command line, the exit code it must end with, and a piece of text its stderr must
    // contain.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    // Exit code 2 marks a command line that is wrong in itself, including any bad --web folder or
    // one that holds private files; 1 marks a file or folder that cannot be used. The overlap rows
    // reach the same folder by different spellings: a path with "..", a trailing slash, a link,
    // and a data folder that does not exist yet.
    const std::vector<Case> cases = {
        {{"--port", "x"}, 2, "bad port"},
        {{"--port", "70000"}, 2, "bad port"},
        {{"--port", "-1"}, 2, "bad port"},
        {{"--port"}, 2, "needs a value"},
        {{"--colour", "red"}, 2, "unknown flag"},
        {{"--listen", "nocolon"}, 2, "HOST:PORT"},
        {{"--data", ""}, 2, "--data"},
        {{"--port", "0", "--web", dir.File("absent")}, 2, "--web \"" + dir.File("absent") + "\""},
        {{"--port", "0", "--web", dir.File("a-file")}, 2, "is not a folder"},
        {{"--port", "0", "--web", ""}, 2, "--web needs a folder"},
        {{"--port", "0", "--web", dir.File("site"), "--data", dir.File("site/data")}, 2, "holds the data folder"},
        {{"--port", "0", "--web", dir.File("site"), "--data", dir.File("site")}, 2, "holds the data folder"},
        {{"--port", "0", "--web", dir.File("site"), "--data", dir.File("site/../site/x/..")}, 2,
         "holds the data folder"},
        {{"--port", "0", "--web", dir.File("site/"), "--data", dir.File("site/new/below")}, 2,
         "holds the data folder"},
        {{"--port", "0", "--web", dir.File("site-link"), "--data", dir.File("site/data")}, 2,
         "holds the data folder"},
        {{"--port", "0", "--web", dir.File("site"), "--secret-file", dir.File("site/owner")}, 2,
         "holds the secret file"},
        {{"--secret-file", dir.File("absent")}, 1, "secret"},
        {{"--secret-file", dir.File("keyfolder")}, 1, "secret"},
        {{"--port", "0", "--seed-config", dir.File("absent.json")}, 1, "--seed-config"},
        {{"--port", "0", "--seed-config", dir.File("a-file")}, 1, "--seed-config"},
        {{"--port", "0", "--data", dir.File("broken")}, 1, "database.sqlite"},
        {{"--port", "0", "--rules", dir.File("absent.json")}, 1, "rules"},
        {{"--port", "0", "--rules", dir.File("broken-rules.json")}, 1, "rules.json:1:20: .read"},
        {{"--port", "0", "--data", dir.File("a-file")}, 1, "not a folder"},
        {{"--port", "0", "--data", dir.File("a-file/below")}, 1, "cannot make the data folder"},
        {{"--port", "0", "--data", dir.File("badkey")}, 1, "64 hex digits"},
        {{"--port", "0", "--data", dir.File("shortkey")}, 1, "64 hex digits"},
        {{"--port", "0", "--data", dir.File("keyfolder")}, 1, "not a file"},
    };
    for (const auto& c : cases) {
        DbProcess db(dir, c.args);
        // No port is asked for, as each of these programs must end by itself; one that started
        // serving instead would leave this wait without an exit to report.
        int status = db.Wait();
        std::string err = db.Stderr();
        // A crash ends by signal and stops the test here, because WEXITSTATUS means nothing for a
        // process that did not exit.
        ASSERT_TRUE(WIFEXITED(status)) << c.args[0];
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.args[0] << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

TEST(GrainfitDb, HelpHasALinePerFlagAndVersionIsTheBuilt) {
    // Runs the built program to its end and returns its output with its exit code.
    auto run = [](const std::string& flags) {
        return testsupport::RunProgram(GRAINFIT_DB_BINARY, flags);
    };
    const auto [help, code] = run("--help");
    EXPECT_EQ(code, 0);
    const char* const FLAGS[] = {"--listen",
                                 "--host",
                                 "--port",
                                 "--data",
                                 "--rules",
                                 "--secret-file",
                                 "--seed-config",
                                 "--web",
                                 "--max-body",
                                 "--max-values",
                                 "--max-connections",
                                 "--max-per-address",
                                 "--idle-timeout",
                                 "--body-timeout",
                                 "--head-timeout",
                                 "--threads",
                                 "--workers",
                                 "--keep-alive-ms",
                                 "--version",
                                 "--help"};
    // Holds the help text to this list, so a change to the program's flags has to be made here as
    // well.
    testsupport::ExpectALinePerFlag(help, FLAGS);
    // The expected text is joined from adjacent literals at compile time, so the version comes
    // from the build and needs no edit here.
    EXPECT_EQ(run("--version"),
              std::make_pair(std::string("grainfit-db " GRAINFIT_VERSION "\n"), 0));
}

TEST(GrainfitDb, ASecondServerCannotTakeTheSameFolderOrPort) {
    TempDir dir;
    const std::string data = dir.File("data");
    // This server stays alive for the whole test, holding both its folder and its port while the
    // others try to start.
    DbProcess first(dir, {"--port", "0", "--data", data});
    int port = first.Port();
    ASSERT_GT(port, 0) << first.Stderr();
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each case shares just one thing with the first server: the folder with a port of its own,
    // then the port with a folder of its own. That way each refusal has a single cause.
    const std::vector<Case> cases = {
        {{"--port", "0", "--data", data}, "another server"},
        {{"--port", std::to_string(port), "--data", dir.File("other")}, "cannot listen"},
    };
    for (const auto& c : cases) {
        DbProcess second(dir, c.args);
        int status = second.Wait();
        // Being refused is an ordinary exit with code 1, not a crash.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
        EXPECT_NE(second.Stderr().find(c.says), std::string::npos);
    }
}

TEST(GrainfitDb, AnAcknowledgedLoginSurvivesKillNineAndKeepsItsToken) {
    TempDir dir;
    const std::string data = dir.File("fresh/data");  // made, parents too, on first start
    const std::string rules = std::string(GRAINFIT_RESOURCES) + "/rules.json";
    json ann;
    {
        DbProcess db(dir, {"--listen", "127.0.0.1:0", "--data", data, "--rules", rules});
        int port = db.Port();
        ASSERT_GT(port, 0) << db.Stderr();
        httplib::Client client("127.0.0.1", port);
        // Only the answer to the last of the 20 logins is kept, so the checks below rest on the
        // write nearest to the kill.
        for (int i = 0; i < 20; ++i)  // the last one acknowledged right before the kill
            ann = json::parse(Call(client, "POST", "/graph/login", R"({"name":"Ann"})").body);
        db.Signal(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(db.Wait()));
        const std::string log = db.Stderr();
        const std::string id = ann["id"];
        // The log must name the new player by id, but the token, which is enough to act as that
        // player, must not appear in it.
        EXPECT_NE(log.find("login of new player " + id), std::string::npos) << log;
        EXPECT_EQ(log.find(ann["token"].get<std::string>()), std::string::npos) << log;
    }
    const std::string id = ann["id"], token = ann["token"];
    // The same data folder is all that links this process to the killed one.
    DbProcess db(dir, {"--listen", "127.0.0.1:0", "--data", data, "--rules", rules});
    int port = db.Port();
    ASSERT_GT(port, 0) << db.Stderr();
    httplib::Client client("127.0.0.1", port);
    // The token was issued by the killed process. That the new one accepts it shows that whatever
    // verifies tokens is kept across restarts, along with the player's name.
    Answer me =
        Call(client, "GET", "/graph/me?fields=name", "", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(me.status, 200);
    EXPECT_EQ(me.body, R"({"name":"Ann","id":")" + id + "\"}");
    const std::string record =
        R"({"CountryCode":"US","FbId":")" + id + R"(","Score":1,"UserName":"Ann"})";
    // The token now travels in the auth parameter instead of a header, and the game's own rules
    // must let the player write the record kept under their id.
    EXPECT_EQ(Call(client, "PUT", "/Leaderboard/" + id + ".json?auth=" + token, record).status,
              200);
}
