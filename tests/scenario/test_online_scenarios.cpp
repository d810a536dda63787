// The game binary against a database peer started by the test: the configuration is read, and a
// stalled or dead database never stops the frames.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "scenario/GameProcess.h"
#include "unit/HttpTestPeer.h"

namespace {

// Steps the game until `online` shows nothing in flight (or gives up); the last `online` answer.
nlohmann::json SettleOnline(GameProcess& game, int tries = 300) {
    nlohmann::json online;
    for (int i = 0; i < tries; ++i) {
        EXPECT_EQ(game.Send("step 0.05")["ok"], true);
        online = game.Send("online")["online"];
        if (online["inFlight"] == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return online;
}

TEST(Online, TheConfigurationIsReadFromTheGivenDatabase) {
    HttpTestPeer peer;
    peer.Put("Config", {{"Admob_Ads", 0}, {"Nimbo_Ads", 3}});
    ScenarioDir data;
    GameProcess game(data.str(), {"--database-url", peer.Url() + "?ns=grainfit"});
    const auto online = SettleOnline(game);
    EXPECT_EQ(online["address"], peer.Url() + "?...");
    EXPECT_EQ(online["inFlight"], 0);
    EXPECT_TRUE(online["lastError"].is_null()) << online;
    const auto seen = peer.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/Config.json");
    EXPECT_EQ(seen[0].params.at("ns"), "grainfit");
    EXPECT_EQ(game.Finish(), 0);
    EXPECT_NE(game.Stderr().find("GetCompleat complete!"), std::string::npos) << game.Stderr();
}

TEST(Online, AStalledDatabaseNeverStopsTheFrames) {
    HttpTestPeer peer;
    peer.Override("/Config.json", [&](auto&, httplib::Response& res) {
        peer.Hold();
        res.set_content("{}", "application/json");
    });
    ScenarioDir data;
    GameProcess game(data.str(), {"--database-url", peer.Url()});
    for (int i = 0; i < 2000 && !peer.Stalled(); ++i) {
        game.Send("step 0.02");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(peer.Stalled());
    // The answer is held by the test, so these frames can only come if none waits for it.
    EXPECT_EQ(game.Send("step 2")["frames"], 120);
    EXPECT_EQ(game.Send("online")["online"]["inFlight"], 1);
    EXPECT_EQ(game.Send("scene")["scene"], "HomeScene");
    peer.Release();
    EXPECT_EQ(SettleOnline(game)["inFlight"], 0);
    EXPECT_EQ(game.Finish(), 0);
}

// With no database named, the game serves its own on loopback and reads its configuration there;
// the configuration a fresh one starts with survives into the next run.
TEST(Online, WithNothingConfiguredTheGamesOwnDatabaseServesTheConfiguration) {
    ScenarioDir data;
    std::string firstKey;
    for (int run = 0; run < 2; ++run) {
        GameProcess game(data.str());
        // The server comes up in real time, beside the frames; then the configuration is read.
        nlohmann::json online;
        for (int i = 0; i < 400; ++i) {
            online = SettleOnline(game);
            if (!online["address"].get<std::string>().empty() && online["inFlight"] == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(online["address"].get<std::string>().rfind("http://127.0.0.1:", 0), 0u) << online;
        EXPECT_TRUE(online["lastError"].is_null()) << online;
        EXPECT_EQ(game.Finish(), 0);
        EXPECT_NE(game.Stderr().find("GetCompleat complete!"), std::string::npos) << game.Stderr();
        EXPECT_TRUE(std::filesystem::exists(data.path / "database.sqlite"));
        // The key that signs players in is the data folder's, so a new run keeps them signed in.
        std::string key;
        std::getline(std::ifstream(data.path / "signing.key"), key);
        EXPECT_EQ(key.size(), 64u);
        if (run == 0) firstKey = key;
        EXPECT_EQ(key, firstKey);
    }
}

// The game's own database starts with the first frame after the start-up ones: a run that only
// looks and quits leaves no server and no database files behind.
TEST(Online, ARunThatQuitsAtOnceStartsNoDatabase) {
    ScenarioDir data;
    const auto answers = RunScript(data.str(), {"scene", "online"});
    EXPECT_EQ(answers[0]["scene"], "HomeScene");
    EXPECT_EQ(answers[1]["online"]["address"], "");
    for (const char* file : {"database.sqlite", "signing.key"})
        EXPECT_FALSE(std::filesystem::exists(data.path / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(data.path / "settings.db"));
}

TEST(Online, ADeadOrUnsetDatabaseLeavesTheGamePlayable) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--database-url", "http://127.0.0.1:1"}, std::vector<std::string>{}}) {
        ScenarioDir data;
        GameProcess game(data.str(), args);
        const auto online = SettleOnline(game);
        EXPECT_EQ(online["inFlight"], 0);
        if (!args.empty()) {
            EXPECT_NE(online["lastError"].get<std::string>().find("onnect"), std::string::npos) << online;
        }
        EXPECT_EQ(game.Send("load GrainfitScene")["ok"], true);
        EXPECT_EQ(game.Finish(), 0);
    }
}

}  // namespace
