// The leaderboard panel through the game binary, as a player reaches it: the high-score button on
// the home screen, the sign-in panel, the game's own database and sign-in server, restarts, and
// databases that misbehave.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "scenario/GameProcess.h"
#include "unit/HttpTestPeer.h"

namespace {

nlohmann::json Board(GameProcess& game) { return game.Send("state")["state"]["leaderboard"]; }

// Steps until the panel is open, nothing is loading and the network is quiet; the panel's state.
// At most 30 s of game time, spread over up to about 20 s of real time for a loaded machine.
nlohmann::json Settle(GameProcess& game) {
    nlohmann::json board;
    for (int i = 0; i < 600; ++i) {
        game.Send("step 0.05");
        board = Board(game);
        const bool quiet = game.Send("online")["online"]["inFlight"] == 0;
        if (board["open"] == true && board["loading"] == false && quiet) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(i < 100 ? 5 : 40));
    }
    return board;
}

// Waits for the game's own database, so the first request does not race its start.
void WaitForOwnDatabase(GameProcess& game) {
    for (int i = 0; i < 400; ++i) {
        game.Send("step 0.05");
        const auto online = game.Send("online")["online"];
        if (!online["address"].get<std::string>().empty() && online["inFlight"] == 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the game's own database never came up";
}

std::string Text(GameProcess& game, const std::string& name) {
    const auto a = game.Send("text " + name);
    return a["ok"] == true ? a["text"].get<std::string>() : "(" + name + " not shown)";
}

// Presses the log-in button once the panel has grown, and waits for the sign-in panel.
void OpenSignIn(GameProcess& game, const std::string& title = "Sign in") {
    game.Send("step 0.2");
    ASSERT_EQ(game.Send("tap LoginButton")["clicked"], true);
    game.Send("step 0.3");
    ASSERT_EQ(Text(game, "SignInTitle"), title);
}

void SignIn(GameProcess& game, const std::string& name, const std::string& title = "Sign in") {
    OpenSignIn(game, title);
    ASSERT_EQ(game.Send("type " + name)["ok"], true);
    ASSERT_EQ(game.Send("tap SignInButton")["ok"], true);
}

TEST(Leaderboard, SigningInPutsTheBestIntoTheTableAndLastsAcrossRestarts) {
    ScenarioDir data;
    {
        GameProcess game(data.str(), {}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="});
        WaitForOwnDatabase(game);
        game.Send("store set bestscoregrainfit 1234567");
        ASSERT_EQ(game.Send("tap HighScoreButton")["ok"], true);
        auto board = Settle(game);
        EXPECT_EQ(board["login"], true);
        EXPECT_EQ(board["me"], false);
        EXPECT_EQ(board["rows"], 0);

        SignIn(game, "Ann & \"Bo\"");
        board = Settle(game);
        EXPECT_EQ(board["login"], false);
        EXPECT_EQ(board["me"], true);
        EXPECT_EQ(board["rows"], 1);
        EXPECT_EQ(Text(game, "LeaderMePosition"), "1");
        EXPECT_EQ(Text(game, "LeaderMeName"), "Ann & \"Bo\"");
        EXPECT_EQ(Text(game, "LeaderMeScore"), "1,234,567");
        EXPECT_EQ(Text(game, "LeaderRow1Name"), "Ann & \"Bo\"");
        EXPECT_EQ(Text(game, "LeaderRow1Score"), "1,234,567");
        const auto store = game.Send("store")["store"];
        EXPECT_FALSE(store["FbId"].get<std::string>().empty());
        EXPECT_EQ(store["auth_token"], "(hidden)");
        EXPECT_EQ(game.Finish(), 0);
        EXPECT_EQ(game.Stderr().find(store["FbId"].get<std::string>() + "."), std::string::npos)
            << "a token reached the log";
    }
    {
        // Still signed in: the panel opens on the own row, with no log-in button.
        GameProcess game(data.str(), {}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="});
        WaitForOwnDatabase(game);
        game.Send("tap HighScoreButton");
        const auto board = Settle(game);
        EXPECT_EQ(board["login"], false);
        EXPECT_EQ(board["me"], true);
        EXPECT_EQ(board["rows"], 1);
        EXPECT_EQ(Text(game, "LeaderRow1Score"), "1,234,567");
        EXPECT_EQ(game.Finish(), 0);
    }
}

TEST(Leaderboard, ACancelledSignInSaysSoAndChangesNothing) {
    for (const char* cancel : {"tap SignInCancelButton", "key down escape"}) {
        SCOPED_TRACE(cancel);
        ScenarioDir data;
        GameProcess game(data.str(), {}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="});
        WaitForOwnDatabase(game);
        game.Send("tap HighScoreButton");
        Settle(game);
        OpenSignIn(game);
        ASSERT_EQ(game.Send(cancel)["ok"], true);
        game.Send("key up escape");
        game.Send("step 0.2");
        const auto dialog = game.Send("dialog")["dialog"];
        ASSERT_TRUE(dialog.is_object()) << dialog;
        std::ifstream file(std::string(GRAINFIT_RESOURCES) + "/language/EN.json");
        const auto english = nlohmann::json::parse(file);
        EXPECT_EQ(dialog["title"], english["txtMessage"]);
        EXPECT_EQ(dialog["text"], english["txtLoginCancelled"]);
        game.Send("dialog ok");
        const auto board = Settle(game);
        EXPECT_EQ(board["open"], true) << "the Escape that cancelled the sign-in closed nothing else";
        EXPECT_EQ(board["login"], true);
        EXPECT_EQ(board["loading"], false);
        EXPECT_EQ(game.Send("store")["store"]["FbId"], "");
        // Now Escape closes the panel.
        game.Send("key down escape");
        game.Send("key up escape");
        game.Send("step 0.3");
        EXPECT_EQ(Board(game)["open"], false);
        EXPECT_EQ(game.Finish(), 0);
    }
}

// A database that stalls, talks garbage, sends far too much or drops the line: frames keep coming,
// the panel ends empty, and the game goes on.
TEST(Leaderboard, AMisbehavingDatabaseLeavesAnEmptyPanelAndRunningFrames) {
    const std::vector<std::pair<std::string, HttpTestPeer::Handler>> answers = {
        {"garbage", [](auto&, httplib::Response& res) { res.set_content("{\"a\":[1,2", "application/json"); }},
        {"huge", [](auto&, httplib::Response& res) { res.set_content(std::string(50u << 20, 'x'), "text/plain"); }},
        {"error", [](auto&, httplib::Response& res) {
             res.status = 500;
             res.set_content(RtdbError("boom"), "application/json");
         }},
        // One record 100,000 levels deep (600 kB) once ended the game; one under the cap is
        // refused by its depth.
        {"deep", [](auto&, httplib::Response& res) {
             res.set_content("{\"a\":{\"FbId\":\"a\",\"Score\":1,\"UserName\":" + std::string(300000, '[') +
                                 std::string(300000, ']') + "}}",
                             "application/json");
         }},
        {"deep, small", [](auto&, httplib::Response& res) {
             res.set_content("{\"a\":{\"UserName\":" + std::string(20000, '[') + std::string(20000, ']') + "}}",
                             "application/json");
         }},
    };
    for (const auto& [what, handler] : answers) {
        SCOPED_TRACE(what);
        HttpTestPeer peer;
        peer.Override("/Leaderboard.json", handler);
        ScenarioDir data;
        GameProcess game(data.str(), {"--database-url", peer.Url()});
        game.Send("tap HighScoreButton");
        const auto board = Settle(game);
        EXPECT_EQ(board["rows"], 0);
        EXPECT_EQ(board["loading"], false);
        EXPECT_EQ(game.Send("step 1")["frames"], 60);
        EXPECT_EQ(game.Finish(), 0);
    }
    {
        SCOPED_TRACE("nobody listening");
        ScenarioDir data;
        GameProcess game(data.str(), {"--database-url", "http://127.0.0.1:1"});
        game.Send("tap HighScoreButton");
        EXPECT_EQ(Settle(game)["rows"], 0);
        EXPECT_EQ(game.Finish(), 0);
    }
    {
        SCOPED_TRACE("stalled");
        HttpTestPeer peer;
        peer.Override("/Leaderboard.json", [&](auto&, httplib::Response& res) {
            peer.Hold();
            res.set_content("{}", "application/json");
        });
        ScenarioDir data;
        GameProcess game(data.str(), {"--database-url", peer.Url()});
        game.Send("tap HighScoreButton");
        for (int i = 0; i < 2000 && !peer.Stalled(); ++i) {
            game.Send("step 0.02");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(peer.Stalled());
        EXPECT_EQ(game.Send("step 2")["frames"], 120);
        EXPECT_EQ(Board(game)["loading"], true);
        peer.Release();
        EXPECT_EQ(Settle(game)["rows"], 0);
        EXPECT_EQ(game.Finish(), 0);
    }
}

// The sign-in and the database in one peer, as the game's own server is: the player is "victim".
struct HostilePeer {
    HttpTestPeer peer;
    HostilePeer() {
        peer.Override("/graph/login", [](auto&, httplib::Response& res) {
            res.set_content(R"({"id":"victim","name":"Vic","token":"victim.sig"})", "application/json");
        });
        peer.Override("/graph/me", [](auto&, httplib::Response& res) {
            res.set_content(R"({"id":"victim","name":"Vic"})", "application/json");
        });
    }
};

void StartAgainst(ScenarioDir& data, const HttpTestPeer& peer) {
    // The sign-in server is read at start: named in the store by a first run.
    GameProcess first(data.str(), {"--database-url", peer.Url()});
    first.Send("store set graph_url \"" + peer.Url() + "/graph\"");
    first.Send("store set bestscoregrainfit 100");
    ASSERT_EQ(first.Finish(), 0);
}

TEST(Leaderboard, AnotherPlayersRecordNamingThePlayerIsNotTakenAsTheirs) {
    HostilePeer hostile;
    HttpTestPeer& peer = hostile.peer;
    peer.Put("Leaderboard", {{"evil", {{"FbId", "victim"}, {"Score", 999999999}, {"UserName", "Eve"}}}});
    ScenarioDir data;
    StartAgainst(data, peer);
    GameProcess game(data.str(), {"--database-url", peer.Url()}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="});
    game.Send("tap HighScoreButton");
    Settle(game);
    SignIn(game, "Vic");
    const auto board = Settle(game);
    EXPECT_EQ(board["me"], true);
    EXPECT_EQ(game.Send("store")["store"]["bestscoregrainfit"], 100);
    EXPECT_EQ(Text(game, "LeaderMeScore"), "100");
    EXPECT_EQ(Text(game, "LeaderMePosition"), "2");
    EXPECT_EQ(Text(game, "LeaderRow1Name"), "Eve");
    EXPECT_EQ(peer.Get("Leaderboard/victim")["Score"], 100);
    EXPECT_EQ(game.Finish(), 0);
}

TEST(Leaderboard, TheOpenPanelShowsAScoreWrittenElsewhere) {
    HttpTestPeer peer;
    peer.Stream("/Leaderboard.json");
    peer.Put("Leaderboard", {{"a", {{"FbId", "a"}, {"Score", 10}, {"UserName", "Al"}}}});
    ScenarioDir data;
    GameProcess game(data.str(), {"--database-url", peer.Url()}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="});
    game.Send("tap HighScoreButton");
    auto board = Settle(game);
    ASSERT_EQ(board["rows"], 1);
    EXPECT_EQ(board["live"], true);
    EXPECT_EQ(game.Send("online")["online"]["streams"], 1);

    // Another client writes a score; within a second of play it shows, the panel never reopened.
    httplib::Client other("127.0.0.1", std::stoi(peer.Url().substr(peer.Url().rfind(':') + 1)));
    ASSERT_TRUE(other.Put("/Leaderboard/b.json", R"({"CountryCode":"DE","FbId":"b","Score":500,"UserName":"Bea"})",
                          "application/json"));
    for (int i = 0; i < 20 && Text(game, "LeaderRow1Name") != "Bea"; ++i) {
        game.Send("step 0.05");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Text(game, "LeaderRow1Name"), "Bea");
    EXPECT_EQ(Text(game, "LeaderRow2Name"), "Al");
    EXPECT_EQ(Board(game)["rows"], 2);

    // Closing the panel closes the stream.
    game.Send("tap LeaderboardCloseButton");
    game.Send("step 0.3");
    EXPECT_EQ(game.Send("online")["online"]["streams"], 0);
    EXPECT_EQ(Board(game)["live"], false);
    EXPECT_EQ(game.Finish(), 0);
}

// The same against the game's own database: another player signs in there and writes a record the
// table's rules take, and the open panel's stream brings it in.
TEST(Leaderboard, TheOpenPanelShowsARecordWrittenToTheGamesOwnDatabase) {
    ScenarioDir data;
    const char* kept = std::getenv("GRAINFIT_SHOTS");  // a folder to keep the screenshots in
    const std::string shots = kept ? kept : data.str();
    GameProcess game(data.str(), {}, {"LANG=en_US.UTF-8", "LC_ALL=", "LANGUAGE="});
    WaitForOwnDatabase(game);
    const std::string address = game.Send("online")["online"]["address"];
    ASSERT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    ASSERT_EQ(game.Send("tap HighScoreButton")["ok"], true);
    auto board = Settle(game);
    EXPECT_EQ(board["rows"], 0);
    EXPECT_EQ(board["live"], true);
    EXPECT_EQ(game.Send("online")["online"]["streams"], 1);
    EXPECT_EQ(game.Send("screenshot " + shots + "/leader_live_before.png")["ok"], true);

    httplib::Client other(address);
    const auto login = other.Post("/graph/login", R"({"name":"Zed"})", "application/json");
    ASSERT_TRUE(login && login->status == 200) << (login ? login->body : "no answer");
    const auto who = nlohmann::json::parse(login->body);
    const std::string id = who["id"], token = who["token"];
    const nlohmann::json record = {
        {"CountryCode", "FR"}, {"FbId", id}, {"Score", 4321}, {"UserName", "Zed"}};
    const auto put =
        other.Put("/Leaderboard/" + id + ".json?auth=" + token, record.dump(), "application/json");
    ASSERT_TRUE(put && put->status == 200) << (put ? put->body : "no answer");

    // Frames run faster than the clock: a second of play, spread over up to two of real time.
    for (int i = 0; i < 40 && Text(game, "LeaderRow1Name") != "Zed"; ++i) {
        game.Send("step 0.025");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    board = Board(game);
    EXPECT_EQ(board["rows"], 1);
    EXPECT_EQ(board["live"], true);
    EXPECT_EQ(Text(game, "LeaderRow1Name"), "Zed");
    EXPECT_EQ(Text(game, "LeaderRow1Score"), "4,321");
    EXPECT_EQ(game.Send("screenshot " + shots + "/leader_live_after.png")["ok"], true);
    EXPECT_EQ(game.Finish(), 0);
}

TEST(Leaderboard, TheOwnRowSaysBeyondAndAnEmptyTableSaysNoScoresYet) {
    HostilePeer hostile;
    HttpTestPeer& peer = hostile.peer;
    nlohmann::json fifty = nlohmann::json::object();
    for (int i = 0; i < 50; ++i)
        fifty["p" + std::to_string(i)] = {{"FbId", "p" + std::to_string(i)}, {"Score", 1000 + i},
                                          {"UserName", "Player " + std::to_string(i + 1)}, {"CountryCode", "FR"}};
    struct Row {
        std::string name, language, position, empty, signIn;
    } rows[] = {
        {"EN", "EN", "50+", "No scores yet", "Sign in"},
        {"JA", "JA", "\u570f\u5916", "\u307e\u3060\u30b9\u30b3\u30a2\u304c\u3042\u308a\u307e\u305b\u3093",
         "\xE3\x82\xB5\xE3\x82\xA4\xE3\x83\xB3\xE3\x82\xA4\xE3\x83\xB3"},
    };
    const char* shots = std::getenv("GRAINFIT_SHOTS");  // a folder to keep the screenshots in
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScenarioDir data;
        peer.Put("Leaderboard", fifty);
        StartAgainst(data, peer);
        GameProcess game(data.str(), {"--database-url", peer.Url(), "--language", row.language});
        game.Send("tap HighScoreButton");
        Settle(game);
        SignIn(game, "Vic", row.signIn);
        auto board = Settle(game);
        EXPECT_EQ(board["rows"], 50);
        EXPECT_EQ(Text(game, "LeaderMePosition"), nlohmann::json::parse("\"" + row.position + "\"").get<std::string>());
        if (shots) game.Send("screenshot " + std::string(shots) + "/leader_beyond_" + row.name + ".png");

        // The table emptied elsewhere: the next opening reads it anew and says so.
        peer.Put("Leaderboard", nullptr);
        game.Send("tap LeaderboardCloseButton");
        game.Send("step 0.3");
        game.Send("tap HighScoreButton");
        board = Settle(game);
        EXPECT_EQ(board["rows"], 0);
        EXPECT_EQ(board["empty"], true);
        EXPECT_EQ(Text(game, "LeaderEmpty"), nlohmann::json::parse("\"" + row.empty + "\"").get<std::string>());
        if (shots) game.Send("screenshot " + std::string(shots) + "/leader_empty_" + row.name + ".png");
        EXPECT_EQ(game.Finish(), 0);
    }
}

}  // namespace
