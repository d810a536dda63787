// The database client: the address builder, and what each answer of a local peer becomes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>

#include "core/LeaderConfig.h"
#include "online/FirebaseManager.h"
#include "unit/HttpTestPeer.h"
#include "unit/TestWorld.h"

using VantroGame::FirebaseManager;

namespace {

// The manager reference is made from the world, so the world has to be declared before it. Members
// go in reverse order, which tears the world down while the peer still exists.
struct ClientFixture : ::testing::Test {
    HttpTestPeer peer;
    TestWorld world;
    LogCapture log;
    FirebaseManager& fb = world.Make<FirebaseManager>();

    ClientFixture() {
        fb.FirebaseUrl = peer.Url();
        // This short limit lets the stalled answer in ReadAnswers end as a timeout without holding
        // up the run. It applies to every request of this fixture.
        fb.totalTimeoutMs = 400;
    }

    struct Read {
        // The callback reports 0 or 1 in these tests, so -1 can only mean that it never ran.
        int status = -1;
        std::string data;
    };
    // Sends the query built so far on the client and runs engine frames until the callback has
    // stored its answer. If the frames run out, the expectation fails and the default Read comes
    // back, so the caller goes on without touching an empty optional.
    Read Get() {
        std::optional<Read> got;
        fb.Build([&](int status, std::string data) { got = Read{status, std::move(data)}; });
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        return got.value_or(Read{});
    }
    // The write counterpart of Get: the id becomes the record's key in the Leaderboard table, and
    // -1 again stands for a callback that never came.
    int Save(const LeaderConfig& record, const std::string& id) {
        std::optional<int> got;
        fb.SaveData(record, "Leaderboard", id, [&](int status) { got = status; });
        EXPECT_TRUE(FramesUntil(*world.engine, [&] { return got.has_value(); }));
        return got.value_or(-1);
    }
};

TEST_F(ClientFixture, AddressBuilder) {
    struct Row {
        std::string root;
        std::function<void(FirebaseManager&)> build;
        std::string path;  // after the root's scheme and host
    } rows[] = {
        {"R", [](auto& f) { f.GetAllData("T").OrderBy("Score").LimitToLast(50); },
         "/T.json?orderBy=%22Score%22&limitToLast=50"},
        {"R", [](auto& f) { f.GetAllData("T").OrderBy("FbId").EqualTo("123"); },
         "/T.json?orderBy=%22FbId%22&equalTo=%22123%22"},
        {"R?ns=db", [](auto& f) { f.GetAllData("T").OrderBy("Score"); }, "/T.json?ns=db&orderBy=%22Score%22"},
        {"R/", [](auto& f) { f.GetAllData("Config"); }, "/Config.json"},
        {"R", [](auto& f) { f.GetAllData("T").OrderBy("Score").GetAllData("Config"); }, "/Config.json"},
        // Outside text stays one value: quotes, "&", "#" and "=" cannot start another parameter.
        {"R", [](auto& f) { f.GetAllData("T").OrderBy("FbId").EqualTo("a\"&b#=c"); },
         "/T.json?orderBy=%22FbId%22&equalTo=%22a%5C%22%26b%23%3Dc%22"},
        {"R", [](auto& f) { f.GetAllData("T").LimitToLast(-2147483647 - 1); }, "/T.json?limitToLast=-2147483648"},
        {"R", [](auto& f) { f.GetAllData("a b/c?d"); }, "/a%20b/c%3Fd.json"},
    };
    // No request is sent here, only the built address is compared. All rows share one client, so a
    // row would also fail if GetAllData kept an ordering or limit from the row before it.
    for (const Row& row : rows) {
        fb.FirebaseUrl = "http://h" + row.root.substr(1);
        row.build(fb);
        EXPECT_EQ(fb.Url(), "http://h" + row.path) << row.path;
    }
}

TEST_F(ClientFixture, ThePeerReadsEachQueryValueBackAsItWasGiven) {
    peer.Put("T", {{"k", {{"FbId", "a\"&b#=c"}}}});
    // "x y+z%20" catches a missing or doubled encoding: its plus sign and its literal "%20" must
    // both come back as typed, not as spaces.
    for (const std::string value : {"123", "a\"&b#=c", "\xff\xfe", "x y+z%20"}) {
        fb.GetAllData("T").OrderBy("FbId").EqualTo(value);
        const Read r = Get();
        EXPECT_EQ(r.status, 1) << r.data;
        const auto seen = peer.Requests().back();
        // This has to be an ASSERT, because at() on the next line throws when the parameter is
        // absent.
        ASSERT_EQ(seen.params.count("equalTo"), 1u);
        const auto decoded = nlohmann::json::parse(seen.params.at("equalTo"));
        // The bytes ff fe are not valid UTF-8 and cannot stand in a JSON string as given, so for
        // them the test only asks for one equalTo value that parses.
        if (value != "\xff\xfe") {
            EXPECT_EQ(decoded.get<std::string>(), value);
        }
        EXPECT_EQ(nlohmann::json::parse(seen.params.at("orderBy")).get<std::string>(), "FbId");
        // Exactly orderBy and equalTo: an unescaped "&" in the value would have started a third
        // parameter.
        EXPECT_EQ(seen.params.size(), 2u);
    }
    // The same awkward value must also match on the peer's side and bring back the stored record
    // k.
    fb.GetAllData("T").OrderBy("FbId").EqualTo("a\"&b#=c");
    EXPECT_EQ(nlohmann::json::parse(Get().data), nlohmann::json::parse(R"({"k":{"FbId":"a\"&b#=c"}})"));
}

TEST_F(ClientFixture, SpacesAroundTheAddressAreNotSent) {
    peer.Put("Config", {{"Admob_Ads", 1}});
    fb.FirebaseUrl = "  " + peer.Url() + " \n";
    fb.GetAllData("Config");
    const Read r = Get();
    EXPECT_EQ(r.status, 1) << r.data;
    EXPECT_EQ(peer.Requests().back().path, "/Config.json");
}

// Each answer of the peer and what the read callback receives.
TEST_F(ClientFixture, ReadAnswers) {
    peer.Put("Config", {{"Admob_Ads", 1}});
    const std::string huge(5 << 20, 'z');
    peer.Override("/garbage.json", [](auto&, httplib::Response& res) { res.set_content("<html>\x01", "text/html"); });
    peer.Override("/gone.json", [](auto&, httplib::Response& res) { res.status = 404, res.set_content(RtdbError("Not found"), "application/json"); });
    // The body is not in the database's error form, and its word "secret" lets the loop check that
    // such a body is not copied into the error text.
    peer.Override("/broken.json", [](auto&, httplib::Response& res) { res.status = 500, res.set_content("{\"secret\":1}", "application/json"); });
    peer.Override("/huge.json", [&](auto&, httplib::Response& res) { res.set_content(huge, "text/plain"); });
    peer.Override("/slow.json", [&](auto&, httplib::Response& res) { peer.Hold(); res.set_content("late", "text/plain"); });
    // 50 MB without a length: only the cap of the client stops it.
    peer.Override("/flood.json", [](auto&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
            // One block is 65536 bytes, as large as the default cap, so the second block already
            // goes past it. Sending all 50 MB would take 800 blocks.
            static const std::string block(64 * 1024, '[');
            if (offset >= (50u << 20)) return sink.done(), true;
            return sink.write(block.data(), block.size());
        });
    });
    struct Row {
        std::string table;
        int status;
        std::string data;  // the body, or a fragment of the error
        int limit = 0;     // a limit without an ordering, which the database refuses
    } rows[] = {
        {"Config", 1, R"({"Admob_Ads":1})"},
        {"absent", 1, "null"},
        {"garbage", 1, "<html>\x01"},
        {"gone", 0, "HTTP status 404: Not found"},
        {"broken", 0, "HTTP status 500"},
        {"huge", 0, "larger than the limit"},
        {"slow", 0, "Timeout"},
        {"flood", 0, "larger than the limit of 65536 bytes"},  // the default cap of a read
        {"T", 0, "HTTP status 400: orderBy must be defined", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.table);
        // Without this, a "complete" line from an earlier row would satisfy or break the log
        // checks of this one.
        log.lines.clear();
        fb.GetAllData(row.table);
        if (row.limit) fb.LimitToLast(row.limit);
        const Read r = Get();
        EXPECT_EQ(r.status, row.status);
        // Status 1 means that an answer arrived, not that it is valid JSON: the garbage row
        // succeeds with its body untouched, and an absent table reads as "null".
        if (row.status == 1) {
            EXPECT_EQ(r.data, row.data);
            EXPECT_TRUE(log.Contains("GetCompleat complete!"));
        } else {
            EXPECT_NE(r.data.find(row.data), std::string::npos) << r.data;
            EXPECT_EQ(r.data.find("secret"), std::string::npos);
            EXPECT_FALSE(log.Contains("GetCompleat complete!"));
            // The text handed to the callback must appear in the log in the same words.
            EXPECT_TRUE(log.Contains(r.data));
        }
    }
    // Lets go of the handler still held in /slow.json, whose client gave up after 400 ms.
    peer.Release();
}

TEST_F(ClientFixture, NoAddressNoRequest) {
    fb.FirebaseUrl = "";
    fb.GetAllData("Config");
    // Even with nothing to send the callback has to run, otherwise Get would use up its frames and
    // return -1.
    const Read r = Get();
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.data.find("no database address"), std::string::npos);
}

TEST_F(ClientFixture, SaveDataPutsTheRecordAtItsKeyWithTheToken) {
    LeaderConfig ann;
    ann.CountryCode = "US";
    ann.FbId = "42";
    ann.Score = 1250;
    ann.UserName = "Ann";
    // Sent unencoded, this token would split into "auth=tok" and "en=1".
    fb.SetAuthToken("tok&en=1");
    EXPECT_EQ(Save(ann, "42"), 1);
    EXPECT_TRUE(log.Contains("Upload complete!"));
    const auto seen = peer.Requests().back();
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.path, "/Leaderboard/42.json");
    EXPECT_EQ(seen.body, R"({"CountryCode":"US","FbId":"42","Score":1250,"UserName":"Ann"})");
    EXPECT_EQ(seen.params.at("auth"), "tok&en=1");
    EXPECT_EQ(peer.Get("Leaderboard/42")["Score"], 1250);
    // Searching for "tok" finds the token in its plain form and in its percent-encoded one.
    for (const auto& line : log.lines) EXPECT_EQ(line.find("tok"), std::string::npos) << line;
}

TEST_F(ClientFixture, SaveDataRefusesKeysThatLeaveTheTable) {
    LeaderConfig r;
    // The database forbids ".", "$", "#", "[", "]", "/" and control characters in a key and allows
    // at most 768 bytes, so the last id is one byte too long.
    for (const std::string& id : std::vector<std::string>{"../Config", "a.b", "", "x/y", "$k", "k#", "a[0]", "tab\tkey", std::string(769, 'k')}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Save(r, id), 0);
    }
    // The ids are refused before anything goes out; a status of 0 alone could also come from a
    // request that failed.
    EXPECT_TRUE(peer.Requests().empty());
    // A space and a two-byte UTF-8 letter are legal in a key and reach the peer unchanged once it
    // has decoded the path.
    EXPECT_EQ(Save(r, "ok-key_7 \xc3\xa9"), 1);
    EXPECT_EQ(peer.Requests().back().path, "/Leaderboard/ok-key_7 \xc3\xa9.json");
}

TEST_F(ClientFixture, AFailedWriteReportsZero) {
    peer.Override("/Leaderboard/42.json", [](auto&, httplib::Response& res) { res.status = 401, res.set_content(RtdbError("Permission denied"), "application/json"); });
    log.lines.clear();
    EXPECT_EQ(Save(LeaderConfig{}, "42"), 0);
    EXPECT_TRUE(log.Contains("Permission denied"));
    EXPECT_FALSE(log.Contains("Upload complete!"));
}

}  // namespace
