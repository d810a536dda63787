// The social log-in stand-in and the leaderboard panel against a database and sign-in peer: names,
// sessions, Graph answers and pictures, and the panel's log-in paths.
#include <gtest/gtest.h>
#include <httplib.h>
#include <png.h>

#include <optional>

#include "audio/SoundManager.h"
#include "core/DataManager.h"
#include "core/PlayerAccount.h"
#include "core/VantroExecute.h"
#include "localisation/LanguageManager.h"
#include "menus/LeaderManager.h"
#include "menus/LeaderPanel.h"
#include "online/GameFirebaseConfig.h"
#include "platform/render/Canvas.h"
#include "platform/render/Renderable.h"
#include "platform/services/MessageDialog.h"
#include "platform/services/SettingsStore.h"
#include "platform/services/SocialSdk.h"
#include "unit/HttpTestPeer.h"
#include "unit/TestWorld.h"

using engine::SocialSdk;
using VantroGame::FirebaseManager;
using VantroGame::GameFirebaseConfig;

namespace {

// A small RGBA PNG, as a sign-in server sends a picture.
std::string PngBytes(int w, int h) {
    // libpng's simplified interface needs the version set and the other fields zeroed before first
    // use.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    // Four bytes a pixel, each 200. The widening to size_t comes first, so the product is not
    // worked out in int.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 4, 200);
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the encoded size; the second call then writes into a
    // string of that length. A row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    return out;
}

// dump throws on text that is not valid UTF-8, so tests that need malformed bodies set the content
// as raw text instead.
void Json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

TEST(SocialLogin, DisplayNamesAreCheckedBeforeTheyLeave) {
    // Spaces and tabs at the ends are trimmed and inner ones stay, so a name of blanks alone ends
    // up empty and is refused. A control character or a broken UTF-8 byte refuses the whole name;
    // it is not just cut out.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"Ann", "Ann"},
        {"  Ann Lee \t", "Ann Lee"},
        {"Zoë 李", "Zoë 李"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"a\nb", std::nullopt},
        {"bad \xff byte", std::nullopt},
        {std::string(32, 'x'), std::string(32, 'x')},
        {std::string(33, 'x'), std::nullopt},
        {"\xc3\xa9" + std::string(31, 'x'), "\xc3\xa9" + std::string(31, 'x')},  // 32 characters, 33 bytes
    };
    for (const auto& [name, expected] : rows) EXPECT_EQ(SocialSdk::CleanName(name), expected) << name;
}

// "Flags/XX" comes from the flags package; only two upper-case letters ever build a path.
TEST(LeaderFlags, OnlyCountryCodesFindAFlag) {
    TestWorld world;
    // Stops the test when the flag files are not installed, since the checks below would then fail
    // for the wrong reason.
    ASSERT_TRUE(world.resources.Find("Flags/DE", {".png"})) << "is iso-flags-png-320x240 installed?";
    const auto de = LeaderItem::FlagOf(*world.engine, "DE");
    ASSERT_TRUE(de);
    EXPECT_EQ(de->width, LeaderItem::FLAG_WIDTH);
    EXPECT_EQ(de->height, LeaderItem::FLAG_HEIGHT);
    // Compares pointers: the second request must return the same image object, not an equal copy.
    EXPECT_EQ(LeaderItem::FlagOf(*world.engine, "DE"), de) << "read once, then shared";
    EXPECT_TRUE(LeaderItem::FlagOf(*world.engine, "_generic"));
    // "QQ" has the right shape but no file, so it fails at the lookup, while the others fail on
    // their form. "_generic" is accepted above as a special name, but "_basque" shows that the
    // underscore alone does not let a name through.
    for (const char* bad : {"de", "QQ", "DEU", "", "../x", "D/", "_basque"})
        EXPECT_FALSE(LeaderItem::FlagOf(*world.engine, bad)) << bad;
    // The empty extension covers paths that would already name a complete file, such as the first
    // one.
    for (const char* path : {"Flags/../../../etc/passwd", "Flags/../sprites/sheet", "Flags/", "Flags"})
        EXPECT_FALSE(world.resources.Find(path, {".png", ""})) << path;
}

struct SocialFixture : ::testing::Test {
    // Declared before world, so the server is still there while the world and its requests are
    // torn down.
    HttpTestPeer peer;
    TestWorld world;
    LogCapture log;
    SocialSdk& social = *world.social;
    std::optional<std::string> typed = "Ann";  // what the player types; nullopt cancels

    SocialFixture() {
        // Answers at once and reads typed at the time of the call, so a test can change the name
        // between two sign-ins.
        social.SetNamePrompt([this](auto answer) { answer(typed); });
        social.SetGraphUrl(peer.Url() + "/graph/");
        // Every sign-in gets the same id and a token made of that id and ".sig", with the typed
        // name echoed back. Tests that need another answer override this route.
        peer.Override("/graph/login", [](const httplib::Request& req, httplib::Response& res) {
            const auto body = nlohmann::json::parse(req.body, nullptr, false);
            Json(res, 200, {{"id", "100000000000042"}, {"name", body.value("name", "")}, {"token", "100000000000042.sig"}});
        });
    }
    SocialSdk::LoginResult LogIn(std::vector<std::string> permissions = {"public_profile"}) {
        std::optional<SocialSdk::LoginResult> got;
        social.LogInWithReadPermissions(permissions, [&](const SocialSdk::LoginResult& r) { got = r; });
        // The answer comes through a callback during later frames, so frames are run until it is
        // there. If none comes, the check fails and the caller gets a default result instead of
        // reading an empty optional.
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        return got.value_or(SocialSdk::LoginResult{});
    }
    SocialSdk::GraphResult Api(const std::string& path) {
        std::optional<SocialSdk::GraphResult> got;
        social.API(path, [&](const SocialSdk::GraphResult& r) { got = r; });
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        // The fallback carries an error text, so a request that got no answer cannot pass for a
        // success in tests that expect an empty error.
        return got.value_or(SocialSdk::GraphResult{"never answered", {}, nullptr});
    }
};

TEST_F(SocialFixture, ASignInIsKeptAndSentAsABearerToken) {
    const auto result = LogIn();
    EXPECT_TRUE(result.loggedIn);
    ASSERT_TRUE(social.CurrentAccessToken());
    EXPECT_EQ(social.CurrentAccessToken()->userId, "100000000000042");
    // The last request is the sign-in itself, and its body must carry the typed name.
    EXPECT_EQ(nlohmann::json::parse(peer.Requests().back().body)["name"], "Ann");

    peer.Override("/graph/me", [](const httplib::Request& req, httplib::Response& res) {
        // The route answers only to the exact header, so the successful result below proves that
        // the token was sent.
        if (req.get_header_value("Authorization") != "Bearer 100000000000042.sig")
            return Json(res, 401, {{"error", {{"message", "Invalid OAuth access token."}}}});
        Json(res, 200, {{"name", "Ann"}, {"id", "100000000000042"}});
    });
    const auto me = Api("/me?fields=name");
    EXPECT_TRUE(me.error.empty()) << me.error;
    EXPECT_EQ(me.resultDictionary["name"], "Ann");

    // A new run on the same store is still signed in.
    SocialSdk again(*world.engine, &world.store, &world.set.http);
    ASSERT_TRUE(again.IsLoggedIn());
    EXPECT_EQ(again.CurrentAccessToken()->tokenString, "100000000000042.sig");
    social.LogOut();
    // Checked with another new object, because logging out must clear the store and not just the
    // memory of the first one.
    EXPECT_FALSE(SocialSdk(*world.engine, &world.store, &world.set.http).IsLoggedIn());
    // The token ends in ".sig", so finding that in a log line would mean the token had been
    // written out.
    for (const auto& line : log.lines) EXPECT_EQ(line.find(".sig"), std::string::npos) << line;
}

TEST_F(SocialFixture, FailedSignInsSayWhyAndKeepNobodySignedIn) {
    struct Row {
        const char* what;
        // When null, the fixture's working sign-in route is still in place. The first three rows
        // run that way, so their failure has to come from the client, before any server answer
        // could refuse them.
        std::function<void(httplib::Response&)> answer;
        std::optional<std::string> typed;
        std::vector<std::string> permissions;
        bool cancelled;
        std::string errorPart;
    } rows[] = {
        {"cancelled", nullptr, std::nullopt, {"public_profile"}, true, ""},
        {"more than the profile", nullptr, "Ann", {"public_profile", "email"}, false, "email"},
        {"a bad name", nullptr, "\x01", {"public_profile"}, false, "name"},
        {"refused", [](auto& res) { Json(res, 400, {{"error", {{"message", "Name too long"}}}}); }, "Ann",
         {"public_profile"}, false, "Name too long"},
        {"garbage", [](auto& res) { res.set_content("<html>", "text/html"); }, "Ann", {"public_profile"}, false,
         "cannot be used"},
        {"a token that would split a header",
         [](auto& res) { Json(res, 200, {{"id", "1"}, {"token", "a\r\nX-Evil: 1"}}); }, "Ann", {"public_profile"},
         false, "cannot be used"},
        {"an id that is a path", [](auto& res) { Json(res, 200, {{"id", "../Config"}, {"token", "t"}}); }, "Ann",
         {"public_profile"}, false, "cannot be used"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        typed = row.typed;
        // The handler refers to the row instead of copying it, so the rows must live as long as
        // requests are served by it.
        if (row.answer) peer.Override("/graph/login", [&row](auto&, httplib::Response& res) { row.answer(res); });
        const auto result = LogIn(row.permissions);
        EXPECT_FALSE(result.loggedIn);
        EXPECT_EQ(result.cancelled, row.cancelled);
        // An empty errorPart is found in any text, so the cancelled row checks nothing about the
        // message.
        EXPECT_NE(result.error.find(row.errorPart), std::string::npos) << result.error;
        // A refused or unusable answer must not leave half a session behind, for example an id
        // without a token.
        EXPECT_FALSE(social.IsLoggedIn());
    }
}

TEST_F(SocialFixture, PicturesArriveAsTexturesAndPathsStayOnTheServer) {
    // The route is registered without the query, while the request below carries one; the peer
    // matches on the path alone.
    peer.Override("/graph/42/picture", [](auto&, httplib::Response& res) { res.set_content(PngBytes(128, 128), "image/png"); });
    const auto picture = Api("/42/picture?type=square&height=128&width=128");
    ASSERT_TRUE(picture.texture) << picture.error;
    EXPECT_EQ(picture.texture->width, 128);
    peer.Override("/graph/43/picture", [](auto&, httplib::Response& res) {
        std::string png = PngBytes(16, 16);
        // Half the file still has a correct PNG signature and content type, so the fault shows up
        // only in decoding. It must end as an error without a texture.
        res.set_content(png.substr(0, png.size() / 2), "image/png");
    });
    const auto broken = Api("/43/picture");
    EXPECT_FALSE(broken.texture);
    EXPECT_FALSE(broken.error.empty());
    // Taken before the bad paths so the count can show that they were refused locally, with no
    // request sent. They lack the leading slash, climb upwards, name another host or carry a line
    // break.
    const std::size_t before = peer.Requests().size();
    for (const char* bad : {"me", "/../Config.json", "//evil.example/x", "/me?x=\r\n", "/@evil"})
        EXPECT_FALSE(Api(bad).error.empty()) << bad;
    EXPECT_EQ(peer.Requests().size(), before);
}

TEST_F(SocialFixture, HostileProfileAnswersAreRefusedNotWalked) {
    // The flag tells whether the answer may be used. The second body is well-formed JSON nested
    // 100000 deep, which a recursive walk might not survive. The third parses but is not an
    // object, the fourth has a broken UTF-8 byte, and the last is cut short.
    const std::pair<std::string, bool> rows[] = {
        {R"({"name":"Ann","id":"1"})", true},
        {R"({"name":"Ann","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}", false},
        {"[1,2]", false},
        {"{\"name\":\"\xff\"}", false},
        {"{\"name\":", false},
    };
    for (const auto& [body, usable] : rows) {
        SCOPED_TRACE(body.substr(0, 40));
        peer.Override("/graph/me", [body](auto&, httplib::Response& res) { res.set_content(body, "application/json"); });
        const auto me = Api("/me?fields=name");
        EXPECT_EQ(me.error.empty(), usable) << me.error;
        // A refused answer must not hand over a partly read dictionary along with its error.
        EXPECT_EQ(me.resultDictionary.is_object(), usable);
    }
}

TEST_F(SocialFixture, RequestsWaitForTheServerAddress) {
    // Built without a store and without an address, so the request made below has nowhere to go
    // yet.
    SocialSdk late(*world.engine, nullptr, &world.set.http);
    std::optional<SocialSdk::GraphResult> got;
    peer.Override("/graph/me", [](auto&, httplib::Response& res) { Json(res, 200, {{"name", "Ann"}}); });
    late.API("/me?fields=name", [&](const SocialSdk::GraphResult& r) { got = r; });
    // Gives an early failure or a stray answer time to show; the request has to stay pending
    // instead.
    world.Frames(5);
    EXPECT_FALSE(got);
    // Setting the address releases the waiting request. It has no trailing slash here, while the
    // fixture's has one, and both forms must work.
    late.SetGraphUrl(peer.Url() + "/graph");
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
    EXPECT_EQ(got->resultDictionary["name"], "Ann");
    SocialSdk none(*world.engine, nullptr, &world.set.http);
    // An empty address is a decision, not a delay: it means there is no server, so requests fail
    // with a message instead of waiting for good.
    none.SetGraphUrl("");
    got.reset();
    none.API("/me", [&](const SocialSdk::GraphResult& r) { got = r; });
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
    EXPECT_NE(got->error.find("No sign-in server"), std::string::npos);
}

// The panel on a canvas, talking to the peer as database and sign-in server at once.
struct PanelFixture : SocialFixture {
    LeaderManager* panel = nullptr;
    PanelFixture() {
        world.Make<LanguageManager>();
        world.Make<VantroGame::SoundManager>();
        // This code ends up as the CountryCode of the record written at sign-in, which a test
        // below checks.
        world.Make<VantroGame::VantroExecute>().CountyCode = "FR";
        // The database uses the same peer as the sign-in routes, so Requests holds both kinds and
        // the counters below have to filter.
        world.Make<FirebaseManager>().FirebaseUrl = peer.Url();
        world.Make<GameFirebaseConfig>();
        auto& canvas = world.engine->CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        // Built after the managers, so that they exist when the panel is made and opened.
        panel = &BuildLeaderPanel(*world.engine, canvas);
        peer.Override("/graph/me", [](auto&, httplib::Response& res) { Json(res, 200, {{"name", "Ann"}}); });
    }
    void Open() {
        panel->OpenLeaderBoard();
        // Waits for the panel to stop loading and for the network to go quiet, since a write or a
        // second read can follow the first answer. The frames after that let the rows settle.
        // Streaming tests open the panel directly and wait for its rows instead.
        ASSERT_TRUE(FramesUntil(*world.engine, [&] {
            return !panel->AutomationState()["loading"].get<bool>() && world.set.http.InFlight() == 0;
        }));
        world.Frames(2);
    }
    int Writes() const {
        int n = 0;
        // Adds one for each PUT. Records placed with peer.Put do not count, so a test can fill the
        // table first and still expect exact numbers.
        for (const auto& r : peer.Requests()) n += r.method == "PUT";
        return n;
    }
    std::size_t TableReads() const {
        std::size_t n = 0;
        // Tests compare this with an earlier count instead of a fixed number, because opening the
        // panel already reads the table.
        for (const auto& r : peer.Requests()) n += r.method == "GET" && r.path == "/Leaderboard.json";
        return n;
    }
    std::string Shown(const std::string& name) {
        auto* o = world.engine->Find(name);
        auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
        // A missing object or text component gives "(none)", which tells it apart from a label
        // that is there but empty.
        return t ? t->text : "(none)";
    }
};

TEST_F(PanelFixture, LoggedOutItShowsTheLogInButtonAndTheRanking) {
    peer.Put("Leaderboard", {{"a", {{"FbId", "a"}, {"Score", 10}, {"UserName", "Al"}, {"CountryCode", "DE"}}},
                             {"b", {{"FbId", "b"}, {"Score", 1234567}, {"UserName", "Bo"}, {"CountryCode", "??"}}}});
    Open();
    const auto state = panel->AutomationState();
    EXPECT_EQ(state["login"], true);
    EXPECT_EQ(state["me"], false);
    EXPECT_EQ(state["rows"], 2);
    EXPECT_EQ(Shown("LeaderRow1Name"), "Bo");
    EXPECT_EQ(Shown("LeaderRow1Score"), "1,234,567");
    EXPECT_EQ(Shown("LeaderRow2Position"), "2");
}

TEST_F(PanelFixture, AFirstLogInWritesTheLocalBestAndRefreshesTheList) {
    DataManager::SetBest(300);
    peer.Put("Leaderboard", {{"z", {{"FbId", "z"}, {"Score", 500}, {"UserName", "Zed"}, {"CountryCode", "US"}}}});
    Open();
    panel->LoginFacebookClick();
    // Waits for the write and then for quiet, because the list is read again after the record has
    // been stored.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return Writes() == 1 && world.set.http.InFlight() == 0; }));
    world.Frames(3);
    const auto record = peer.Get("Leaderboard/100000000000042");
    EXPECT_EQ(record["Score"], 300);
    EXPECT_EQ(record["UserName"], "Ann");
    EXPECT_EQ(record["CountryCode"], "FR");
    EXPECT_EQ(peer.Requests().back().method, "GET");  // the list, after the write
    EXPECT_EQ(panel->AutomationState()["me"], true);
    EXPECT_EQ(panel->AutomationState()["login"], false);
    EXPECT_EQ(Shown("LeaderMePosition"), "2");  // behind Zed: its real place
    EXPECT_EQ(Shown("LeaderMeScore"), "300");
    // The local copy of the player's record has to agree with what was sent.
    EXPECT_EQ(DataManager::GetMeLeader()->Score, 300);
}

TEST_F(PanelFixture, AnIdKeptWithoutItsTokenOpensSignedOutAndASignInKeepsBoth) {
    // Stores an id but no token, a state in which nobody counts as signed in.
    world.store.SetString(PlayerAccount::ID_KEY, "old-7");
    LeaderConfig old = LeaderConfig::Create("old-7", "Old", "US");
    old.Score = 40;
    DataManager::SetMeLeader(old);
    // The old record says 40 and the local best 60, so the 60 written later shows that the best is
    // sent and not the old record's score.
    DataManager::SetBest(60);
    Open();
    EXPECT_EQ(panel->AutomationState()["login"], true);
    EXPECT_EQ(panel->AutomationState()["me"], false);
    EXPECT_EQ(Writes(), 0) << "nothing is written without a token";
    EXPECT_TRUE(log.Contains("Stored player account has an id but no token"));

    panel->LoginFacebookClick();
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return Writes() == 1 && world.set.http.InFlight() == 0; }));
    // Reads the account back from the store, where the new id and its token must both have
    // replaced the old id.
    const PlayerAccount account = PlayerAccount::Stored();
    EXPECT_EQ(account.Id(), "100000000000042");
    EXPECT_EQ(account.Token(), "100000000000042.sig");
    EXPECT_EQ(peer.Get("Leaderboard/100000000000042")["Score"], 60);
    // The earlier id must not get a record, as the sign-in belongs to a different one.
    EXPECT_TRUE(peer.Get("Leaderboard/old-7").is_null());
}

TEST_F(PanelFixture, AHigherOnlineScoreRaisesTheLocalBestAndWritesNothing) {
    DataManager::SetBest(100);
    // The online record also has another country, US instead of FR, and the zero writes below show
    // that this alone does not cause an update.
    peer.Put("Leaderboard", {{"100000000000042",
                              {{"FbId", "100000000000042"}, {"Score", 900}, {"UserName", "Ann"}, {"CountryCode", "US"}}},
                             {"z", {{"FbId", "z"}, {"Score", 1000}, {"UserName", "Zed"}}}});
    Open();
    panel->LoginFacebookClick();
    // No write is expected, so the raised best is the sign to wait for. Waiting for a write would
    // run into the limit.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return DataManager::GetBest() == 900; }));
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return world.set.http.InFlight() == 0; }));
    world.Frames(3);
    EXPECT_EQ(Writes(), 0);
    EXPECT_EQ(panel->AutomationState()["me"], true);
    EXPECT_EQ(Shown("LeaderMeScore"), "900");
    // The list is shown all the same, with the player's place in it.
    EXPECT_EQ(panel->AutomationState()["rows"], 2);
    EXPECT_EQ(Shown("LeaderMePosition"), "2");
}

TEST_F(PanelFixture, AnAttackersRecordNamingThePlayerIsNotTakenAsTheirs) {
    DataManager::SetBest(100);
    // The record carries the player's id in FbId but is stored under another key. Ownership goes
    // by the key, so the player counts as having no record, and the local 100 is written as on a
    // first sign-in.
    peer.Put("Leaderboard", {{"evil", {{"FbId", "100000000000042"}, {"Score", 999999999}, {"UserName", "Eve"}}}});
    Open();
    panel->LoginFacebookClick();
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return Writes() == 1 && world.set.http.InFlight() == 0; }));
    world.Frames(3);
    EXPECT_EQ(DataManager::GetBest(), 100);
    EXPECT_EQ(DataManager::GetMeLeader()->Score, 100);
    EXPECT_EQ(peer.Get("Leaderboard/100000000000042")["Score"], 100);
    EXPECT_EQ(Shown("LeaderMeScore"), "100");
    EXPECT_EQ(Shown("LeaderMeName"), "Ann");
    // The forged row is Eve's: first, and the player's own place is second.
    EXPECT_EQ(Shown("LeaderRow1Name"), "Eve");
    EXPECT_EQ(Shown("LeaderMePosition"), "2");
}

TEST_F(PanelFixture, TheOwnRowShowsItsPlaceOrBeyondAndAnEmptyTableSaysSo) {
    // Stores the id, the token and matching local scores directly, without going through the
    // sign-in dialog or the peer.
    auto signIn = [&](int score) {
        PlayerAccount::SignIn("me", "token-me");
        LeaderConfig own = LeaderConfig::Create("me", "Me", "US");
        own.Score = score;
        DataManager::SetMeLeader(own);
        DataManager::SetBest(score);
    };
    nlohmann::json fifty = nlohmann::json::object();
    // Scores run from 1000 to 1049, so the table fills all fifty places.
    for (int i = 0; i < 50; ++i) fifty["p" + std::to_string(i)] = {{"FbId", "p" + std::to_string(i)}, {"Score", 1000 + i}};
    nlohmann::json withMe = fifty;
    // p0 makes room for the player, which keeps the table at fifty. With 1025 the player has 24
    // above, p26 to p49, and so is 25th; p25 has the same score and must not push the place to 26.
    withMe.erase("p0");
    withMe["me"] = {{"FbId", "me"}, {"Score", 1025}, {"UserName", "Me"}};
    struct Row {
        std::string name;
        nlohmann::json table;
        LanguageManager::Language language;
        std::string position;
        bool empty;
    } rows[] = {
        {"in the fifty", withMe, LanguageManager::Language::EN, "25", false},
        {"beyond the fifty", fifty, LanguageManager::Language::EN, "50+", false},
        {"beyond, in Japanese", fifty, LanguageManager::Language::JA, "\u570f\u5916", false},
        {"an empty table", nullptr, LanguageManager::Language::EN, "50+", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LanguageManager::Instance().LoadLanguage(row.language);
        // Drops the ranking kept from the previous row, so the panel must show this row's table.
        GameFirebaseConfig::Instance()._listRankByScore.clear();
        peer.Put("Leaderboard", row.table);
        // A local score of 10 would be below the whole table, so the place 25 can come only from
        // the 1025 stored online.
        signIn(10);
        Open();
        EXPECT_EQ(Shown("LeaderMePosition"), nlohmann::json::parse("\"" + row.position + "\"").get<std::string>());
        EXPECT_EQ(panel->AutomationState()["empty"], row.empty);
        EXPECT_EQ(panel->AutomationState()["rows"], row.empty ? 0 : 50);
        if (row.empty) {
            EXPECT_EQ(Shown("LeaderEmpty"), "No scores yet");
        }
        panel->CloseLeaderBoard();
        // Lets the closing finish before the next row opens the same panel again.
        world.Frames(20);
    }
    LanguageManager::Instance().LoadLanguage(LanguageManager::Language::EN);
}

// Another client's write, through the database's HTTP interface as a second game would.
void WriteElsewhere(const HttpTestPeer& peer, const std::string& id, int score) {
    // Takes the port from the text after the last colon of the peer's address.
    httplib::Client other("127.0.0.1", std::stoi(peer.Url().substr(peer.Url().rfind(':') + 1)));
    const nlohmann::json record{{"CountryCode", "DE"}, {"FbId", id}, {"Score", score}, {"UserName", "N" + id}};
    // A failed ASSERT leaves only this function; the calling test carries on and then fails at its
    // own wait.
    ASSERT_TRUE(other.Put(("/Leaderboard/" + id + ".json").c_str(), record.dump(), "application/json"));
}

TEST_F(PanelFixture, TheOpenPanelShowsAScoreWrittenElsewhereWithinASecond) {
    peer.Stream("/Leaderboard.json");
    peer.Put("Leaderboard", {{"a", {{"FbId", "a"}, {"Score", 10}, {"UserName", "Al"}}}});
    // Opened directly, because Open waits until no request is in flight and this test wants the
    // stream to stay open.
    panel->OpenLeaderBoard();
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return panel->AutomationState()["rows"] == 1; }));
    EXPECT_EQ(panel->AutomationState()["live"], true);
    EXPECT_EQ(peer.OpenStreams(), 1);
    // Counted once the stream is running, so the next check sees just what the other client's
    // write caused.
    const std::size_t reads = TableReads();

    WriteElsewhere(peer, "b", 500);
    // Sixty frames of a millisecond's pause each: well within a second of real time.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return Shown("LeaderRow1Name") == "Nb"; }, 60));
    EXPECT_EQ(panel->AutomationState()["rows"], 2);
    EXPECT_EQ(Shown("LeaderRow2Name"), "Al");
    EXPECT_EQ(TableReads(), reads + 1);  // the window read anew, once

    // Another write moves the order again; a keep-alive changes nothing.
    peer.StreamRaw("event: keep-alive\ndata: null\n\n");
    // Replaces the whole record of "a": the score goes from 10 to 900, past the 500 of "b", and
    // the name is no longer Al.
    WriteElsewhere(peer, "a", 900);
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return Shown("LeaderRow1Name") == "NA" || Shown("LeaderRow1Name") == "Na"; }, 60));
    EXPECT_EQ(panel->AutomationState()["live"], true);

    // Closing the panel closes the stream.
    panel->CloseLeaderBoard();
    // Waits on the peer's own count, so the connection has to be really gone and not just marked
    // as closed by the panel.
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return peer.OpenStreams() == 0; }, 2000));
    EXPECT_EQ(panel->AutomationState()["live"], false);
    EXPECT_EQ(world.set.http.InFlight(), 0u);
}

TEST_F(PanelFixture, AStreamThatIsRefusedOrGoesWrongEndsInOneRead) {
    struct Row {
        std::string name;
        std::function<void()> setUp;  // before the panel opens
        std::string sent;             // sent once the stream is open ("" for none)
        bool endsByServer;
    } rows[] = {
        {"no streaming: a plain answer", [] {}, "", false},
        {"refused", [&] {
             // Tells the two requests apart by their Accept header: the streaming one is refused,
             // and the plain read that follows gets the table.
             peer.Override("/Leaderboard.json", [](const httplib::Request& req, httplib::Response& res) {
                 if (req.get_header_value("Accept").find("event-stream") != std::string::npos)
                     return Json(res, 400, {{"error", "streaming not supported"}});
                 Json(res, 200, {{"a", {{"FbId", "a"}, {"Score", 10}}}});
             });
         }, "", false},
        {"garbage", [&] { peer.Stream("/Leaderboard.json"); }, "<html>\n", false},
        {"an event too long", [&] { peer.Stream("/Leaderboard.json"); },
         "event: put\ndata: {\"path\":\"/x\",\"data\":\"" + std::string(70 * 1024, 'x') + "\"}\n\n", false},
        {"a deep event", [&] { peer.Stream("/Leaderboard.json"); },
         "event: put\ndata: {\"path\":\"/x\",\"data\":" + std::string(30000, '[') + std::string(30000, ']') + "}\n\n", false},
        {"cancelled", [&] { peer.Stream("/Leaderboard.json"); }, "event: cancel\ndata: null\n\n", false},
        {"revoked", [&] { peer.Stream("/Leaderboard.json"); }, "event: auth_revoked\ndata: \"credential is no longer valid\"\n\n", false},
        {"ended by the server", [&] { peer.Stream("/Leaderboard.json"); }, "", true},
    };
    peer.Put("Leaderboard", {{"a", {{"FbId", "a"}, {"Score", 10}}}});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Runs before the panel opens, because the peer must know by then whether to stream,
        // refuse or answer plainly.
        row.setUp();
        // This count keeps growing from row to row, so the wait below looks for one more than
        // before.
        const int streams = peer.StreamsStarted();
        panel->OpenLeaderBoard();
        ASSERT_TRUE(FramesUntil(*world.engine, [&] { return panel->AutomationState()["rows"] == 1; }));
        // The first two rows do not get a stream at all, so they skip to the branch that just
        // checks for a quiet, non-live panel.
        if (!row.sent.empty() || row.endsByServer) {
            ASSERT_TRUE(FramesUntil(*world.engine, [&] { return peer.StreamsStarted() == streams + 1; }));
            world.Frames(5);  // its first put taken
            // Taken after the stream has delivered its first content, so only reads made because
            // of its end are counted.
            const std::size_t reads = TableReads();
            if (row.endsByServer)
                peer.EndStreams();
            else
                peer.StreamRaw(row.sent);
            ASSERT_TRUE(FramesUntil(*world.engine, [&] { return !panel->AutomationState()["live"].get<bool>(); }));
            // The count is checked after the network is quiet, so that the replacement read is
            // complete and a repeated one would have time to show.
            ASSERT_TRUE(FramesUntil(*world.engine, [&] { return world.set.http.InFlight() == 0; }));
            EXPECT_EQ(TableReads(), reads + 1) << "one read instead";
        } else {
            ASSERT_TRUE(FramesUntil(*world.engine, [&] { return world.set.http.InFlight() == 0; }));
            EXPECT_EQ(panel->AutomationState()["live"], false);
        }
        EXPECT_EQ(panel->AutomationState()["rows"], 1);
        // However the stream ended, the list must still show the score it had before.
        EXPECT_EQ(Shown("LeaderRow1Score"), "10");
        panel->CloseLeaderBoard();
        world.Frames(20);
        // Removes the override and turns streaming off, so the next row starts from a peer that
        // answers plainly.
        peer.Override("/Leaderboard.json", nullptr);
        peer.Stream("");
    }
}

TEST_F(PanelFixture, AFailedProfileBringsTheLogInButtonBack) {
    // The sign-in itself still succeeds here; the profile request after it fails, and that must
    // undo the log-in view.
    peer.Override("/graph/me", [](auto&, httplib::Response& res) { Json(res, 500, {{"error", {{"message", "down"}}}}); });
    LanguageManager& lang = LanguageManager::Instance();
    lang.LoadLanguage(LanguageManager::Language::EN);
    Open();
    panel->LoginFacebookClick();
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return world.dialog->Current() != nullptr; }));
    // Without this, a missing text would make the comparison below pass with two empty strings.
    ASSERT_FALSE(lang.GetData("txtLoginFailed").empty());
    EXPECT_EQ(world.dialog->Current()->title, lang.GetData("txtMessage"));
    EXPECT_EQ(world.dialog->Current()->text, lang.GetData("txtLoginFailed"))
        << "a failure, not a cancel";
    EXPECT_EQ(panel->AutomationState()["login"], true);
    EXPECT_EQ(panel->AutomationState()["loading"], false);
    // No record may be stored for a player whose profile could not be read.
    EXPECT_EQ(Writes(), 0);
}

TEST_F(PanelFixture, ABestMadeAfterSigningInGoesUpWhenThePanelOpens) {
    DataManager::SetBest(50);
    Open();
    panel->LoginFacebookClick();
    ASSERT_TRUE(FramesUntil(*world.engine, [&] { return Writes() == 1 && world.set.http.InFlight() == 0; }));
    panel->CloseLeaderBoard();
    world.Frames(20);
    // The best rises while the panel is closed and the player is still signed in, so nothing sends
    // it until the panel opens again.
    DataManager::SetBest(75);
    Open();
    // One write from the sign-in with 50 and one from this opening with 75.
    EXPECT_EQ(Writes(), 2);
    EXPECT_EQ(peer.Get("Leaderboard/100000000000042")["Score"], 75);
    // The list has to show the new score as well, not the 50 that was stored before the panel
    // opened.
    EXPECT_EQ(Shown("LeaderRow1Score"), "75");
}

}  // namespace
