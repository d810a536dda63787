// The server's answers, row by row, over real HTTP: writes, reads, paths, keys and errors.
#include <gtest/gtest.h>

#include <regex>

#include "DbTestSupport.h"
#include "dbserver/Messages.h"

using namespace dbtest;
using nlohmann::json;
namespace msg = dbserver::msg;

namespace {

constexpr const char* OPEN_RULES =
    R"({"rules":{".read":true,".write":true,"T":{".indexOn":["Score","FbId"]}}})";

struct Row {
    const char* method;
    std::string path;
    std::string body;
    int status;
    std::string expected;  // JSON compared as parsed; an error message compared word for word
    bool isError = false;
};

Row Err(const char* method, std::string path, std::string body, int status, std::string message) {
    return {method, std::move(path), std::move(body), status, std::move(message), true};
}

class RestAnswers : public ::testing::Test {
  protected:
    void SetUp() override {
        dbserver::ServerOptions options;
        options.maxWriteBytes = 64 * 1024;
        server = StartServer(dir, OPEN_RULES, options);
        ASSERT_TRUE(server);
        client = std::make_unique<httplib::Client>("127.0.0.1", server->Port());
    }

    void RunRows(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.method) + " " + row.path + " " + row.body);
            Answer a = Call(*client, row.method, row.path, row.body);
            EXPECT_EQ(a.status, row.status);
            if (row.isError) {
                EXPECT_EQ(a.body, ErrorText(row.expected));
            } else {
                auto parsed = json::parse(a.body, nullptr, false);
                EXPECT_FALSE(parsed.is_discarded()) << a.body;
                EXPECT_EQ(parsed, json::parse(row.expected)) << a.body;
            }
        }
    }

    TempDir dir;
    std::unique_ptr<dbserver::Server> server;
    std::unique_ptr<httplib::Client> client;
};

std::string Deep(size_t levels) {
    std::string path;
    for (size_t i = 0; i < levels; ++i) path += "/k";
    return path;
}

}  // namespace

TEST_F(RestAnswers, WritesAndReadsAnswerAsTheHostedDatabase) {
    RunRows({
        {"GET", "/a.json", "", 200, "null"},
        {"PUT", "/a.json", R"({"b":1,"c":"x","d":{"e":true}})", 200,
         R"({"b":1,"c":"x","d":{"e":true}})"},
        {"GET", "/a/b.json", "", 200, "1"},
        {"GET", "/a/d/.json", "", 200, R"({"e":true})"},  // trailing slash
        {"PUT", "/a/b.json", "null", 200, "null"},
        {"GET", "/a.json", "", 200, R"({"c":"x","d":{"e":true}})"},
        {"PUT", "/a/d.json", "{}", 200, "null"},
        {"PUT", "/a/c.json", R"({"gone":null})", 200, "null"},
        {"GET", "/a.json", "", 200, "null"},  // parents left empty vanish
        {"PUT", "/n.json", "2.0", 200, "2"},
        {"PUT", "/f.json", "-1.5e3", 200, "-1500"},
        {"PUT", "/v.json", "7", 200, "7"},
        {"PUT", "/v/w.json", "8", 200, "8"},  // a leaf in the way gives place to a node
        {"GET", "/v.json", "", 200, R"({"w":8})"},
        {"PATCH", "/p.json", R"({"a/b":1,"c":2,"/d/e/":3})", 200, R"({"a/b":1,"c":2,"/d/e/":3})"},
        {"GET", "/p.json", "", 200, R"({"a":{"b":1},"c":2,"d":{"e":3}})"},
        {"PATCH", "/p.json", R"({"c":null,"a/z":"y"})", 200, R"({"c":null,"a/z":"y"})"},
        {"GET", "/p.json", "", 200, R"({"a":{"b":1,"z":"y"},"d":{"e":3}})"},
        {"DELETE", "/p/a.json", "", 200, "null"},
        {"GET", "/p.json", "", 200, R"({"d":{"e":3}})"},
        {"DELETE", "/p.json", "", 200, "null"},
        {"DELETE", "/never.json", "", 200, "null"},
        {"PUT", "/.json", R"({"root":{"x":1},"other":2})", 200, R"({"root":{"x":1},"other":2})"},
        {"GET", "/.json", "", 200, R"({"root":{"x":1},"other":2})"},
        {"GET", "/.json?shallow=true", "", 200, R"({"root":true,"other":true})"},
        {"GET", "/other.json?shallow=true", "", 200, "2"},
        {"GET", "/nothing.json?shallow=true", "", 200, "null"},
        {"GET", "/root/x/.priority.json", "", 200, "null"},
        {"PUT", "/s.json", R"("a \"quoted\" text ☃")", 200, R"("a \"quoted\" text ☃")"},
        {"GET", "/s.json", "", 200, R"("a \"quoted\" text ☃")"},
    });
}

TEST_F(RestAnswers, IntegerKeysMostlyDenseReadBackAsArrays) {
    RunRows({
        {"PUT", "/arr.json", "[1,2,3]", 200, "[1,2,3]"},
        {"GET", "/arr/1.json", "", 200, "2"},
        {"GET", "/arr.json", "", 200, "[1,2,3]"},
        {"PUT", "/half.json", R"({"0":"a","2":"c"})", 200, R"(["a",null,"c"])"},
        {"PUT", "/sparse.json", R"({"0":"a","5":"b"})", 200, R"({"0":"a","5":"b"})"},
        {"PUT", "/mixed.json", R"({"0":"a","x":"b"})", 200, R"({"0":"a","x":"b"})"},
        {"PUT", "/holes.json", "[null,1,null,3]", 200, R"({"1":1,"3":3})"},
        {"PUT", "/T.json", R"({"0":{"Score":1},"1":{"Score":2}})", 200,
         R"([{"Score":1},{"Score":2}])"},
        // query answers stay objects keyed by the children's keys
        {"GET", "/T.json?orderBy=%22Score%22&limitToLast=5", "", 200,
         R"({"0":{"Score":1},"1":{"Score":2}})"},
    });
}

TEST_F(RestAnswers, BadBodiesKeysAndPathsGetTheHostedErrors) {
    std::string badKey = std::string(msg::BAD_KEY_PREFIX);
    auto keyAt = [&](const char* where) { return badKey + where + msg::BAD_KEY_SUFFIX; };
    std::string longKey(769, 'k'), maxKey(768, 'k');
    RunRows({
        Err("GET", "/a", "", 400, msg::NO_JSON_SUFFIX),
        Err("PUT", "/a.jso", "1", 400, msg::NO_JSON_SUFFIX),
        Err("PUT", "/a.json", "", 400, msg::EMPTY_BODY),
        Err("PUT", "/a.json", "{bad", 400, msg::BAD_JSON),
        Err("PUT", "/a.json", "1 2", 400, msg::BAD_JSON),
        Err("PUT", "/a.json", "{\"x\":\"\xff\"}", 400, msg::BAD_JSON),  // invalid UTF-8
        Err("POST", "/a.json", "", 400, msg::EMPTY_BODY),
        Err("PUT", "/a.json", R"({"a.b":1})", 400, keyAt("1:2")),
        Err("PUT", "/a.json", R"({"ok":{"$x":1}})", 400, keyAt("1:8")),
        Err("PUT", "/a.json", "{\n  \"ok\": 1,\n  \"\": 2\n}", 400, keyAt("3:3")),
        Err("PUT", "/a.json", R"({"a/b":1})", 400, keyAt("1:2")),
        Err("PUT", "/a.json", R"({"x":[{"#":1}]})", 400, keyAt("1:8")),
        Err("PUT", "/a.json", R"({"a]":1})", 400, keyAt("1:2")),
        Err("PUT", "/a.json", R"({"tab\u0009":1})", 400, keyAt("1:2")),
        Err("PATCH", "/a.json", R"({"ok/x":{"a[":1}})", 400, keyAt("1:10")),
        Err("PATCH", "/a.json", "[1]", 400, msg::BAD_PATCH),
        Err("PATCH", "/a.json", "5", 400, msg::BAD_PATCH),
        Err("PATCH", "/a.json", R"({"a":1,"a/b":2})", 400, msg::BAD_PATCH),
        Err("PATCH", "/a.json", R"({"a/b":1,"a//b/":2})", 400, msg::BAD_PATCH),
        Err("PATCH", "/a.json", R"({"":1})", 400, msg::BAD_PATCH),
        Err("PATCH", "/a.json", R"({"x/.y":1})", 400, msg::BAD_PATCH),
        Err("GET", "/a.b.json", "", 400, msg::BAD_PATH_TOKEN),
        Err("GET", "/a$b.json", "", 400, msg::BAD_PATH_TOKEN),
        Err("GET", "/a%23b.json", "", 400, msg::BAD_PATH_TOKEN),
        Err("GET", "/a%5Bb.json", "", 400, msg::BAD_PATH_TOKEN),
        Err("GET", "/a%01b.json", "", 400, msg::BAD_PATH_TOKEN),
        Err("GET", "/a%FFb.json", "", 400, msg::BAD_PATH_TOKEN),
        Err("PUT", "/x/.priority.json", "1", 400, msg::BAD_PATH_TOKEN),
        Err("GET", Deep(33) + ".json", "", 400, msg::PATH_TOO_DEEP),
        {"PUT", Deep(32) + ".json", "1", 200, "1"},
        Err("PUT", Deep(31) + ".json", R"({"a":{"b":1}})", 400, msg::PATH_TOO_DEEP),
        Err("PATCH", Deep(30) + ".json", R"({"a/b/c":1})", 400, msg::PATH_TOO_DEEP),
        Err("POST", Deep(32) + ".json", "1", 400, msg::PATH_TOO_DEEP),
        Err("GET", "/" + longKey + ".json", "", 400, msg::KEY_TOO_LONG),
        {"PUT", "/" + maxKey + ".json", "1", 200, "1"},
        Err("PUT", "/a.json", R"({")" + longKey + R"(":1})", 400, msg::KEY_TOO_LONG),
        Err("PUT", "/a.json", std::string(70 * 1024, ' ') + "1", 413, msg::WRITE_TOO_BIG),
        Err("GET", "/a.json?auth=not-a-token", "", 401, msg::BAD_AUTH),
        Err("GET", "/a.json?shallow=yes", "", 400, msg::SHALLOW_NOT_BOOL),
        Err("GET", "/a.json?shallow=true&orderBy=%22%24key%22", "", 400, msg::SHALLOW_WITH_QUERY),
        {"GET", Deep(32) + ".json", "", 200, "1"},  // nothing above was written
        {"GET", "/a.json", "", 200, "null"},
    });
}

TEST_F(RestAnswers, PrintPrettyAndSilent) {
    Answer a = Call(*client, "PUT", "/p.json?print=pretty", R"({"b":{"c":[1,"x"]},"a":true})");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(
        a.body,
        "{\n  \"a\" : true,\n  \"b\" : {\n    \"c\" : [\n      1,\n      \"x\"\n    ]\n  }\n}\n");
    for (const char* method : {"GET", "PUT", "PATCH", "POST", "DELETE"}) {
        SCOPED_TRACE(method);
        Answer s = Call(*client, method, "/q.json?print=silent", R"({"k":1})");
        EXPECT_EQ(s.status, 204);
        EXPECT_EQ(s.body, "");
    }
    Call(*client, "PUT", "/q.json?print=silent", "5");
    EXPECT_EQ(Call(*client, "GET", "/q.json").body, "5") << "a silent write still writes";
}

TEST_F(RestAnswers, PostNamesChildrenWithPushIdsInTheOrderTheyCame) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i) {
        Answer a = Call(*client, "POST", "/list.json", "{\"i\":" + std::to_string(i) + "}");
        ASSERT_EQ(a.status, 200);
        std::string name = json::parse(a.body).at("name");
        EXPECT_TRUE(std::regex_match(name, std::regex("-[-0-9A-Za-z_]{19}"))) << name;
        names.push_back(name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    json stored = json::parse(Call(*client, "GET", "/list.json").body);
    ASSERT_EQ(stored.size(), names.size());
    EXPECT_EQ(stored[names[7]], json({{"i", 7}}));
    json firstTwo =
        json::parse(Call(*client, "GET", "/list.json?orderBy=%22%24key%22&limitToFirst=2").body);
    EXPECT_EQ(firstTwo, json({{names[0], {{"i", 0}}}, {names[1], {{"i", 1}}}}));
}

TEST_F(RestAnswers, ETagGuardsAWriteAgainstAStaleRead) {
    Call(*client, "PUT", "/e.json", R"({"n":1})");
    Answer read = Call(*client, "GET", "/e.json", "", {{"X-Firebase-ETag", "true"}});
    ASSERT_FALSE(read.eTag.empty());
    Answer ok = Call(*client, "PUT", "/e.json", R"({"n":2})", {{"if-match", read.eTag}});
    EXPECT_EQ(ok.status, 200);
    Answer stale = Call(*client, "PUT", "/e.json", R"({"n":3})", {{"if-match", read.eTag}});
    EXPECT_EQ(stale.status, 412);
    EXPECT_EQ(json::parse(stale.body), json({{"n", 2}}));
    EXPECT_NE(stale.eTag, read.eTag);
    EXPECT_EQ(Call(*client, "GET", "/e.json").body, R"({"n":2})");
}

TEST_F(RestAnswers, SeedingWritesOnlyWhereNothingIsYet) {
    std::string error;
    ASSERT_TRUE(
        server->Data().Seed({"Config"}, json::parse(R"({"version":1,"list":[1,2]})"), error));
    ASSERT_TRUE(server->Data().Seed({"Config"}, json::parse(R"({"version":2})"), error));
    EXPECT_EQ(json::parse(Call(*client, "GET", "/Config.json").body),
              json::parse(R"({"version":1,"list":[1,2]})"));
    EXPECT_FALSE(server->Data().Seed({"Bad"}, json::parse(R"({"a.b":1})"), error));
    EXPECT_EQ(Call(*client, "GET", "/Bad.json").body, "null");
}

TEST_F(RestAnswers, BodiesAreJsonWhateverTheContentTypeSays) {
    const httplib::Headers form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    std::string big = json(std::string(20000, 'a')).dump();  // over httplib's own form limit
    EXPECT_EQ(Call(*client, "PUT", "/big.json", big, form).status, 200);
    EXPECT_EQ(Call(*client, "GET", "/big.json").body, big);
    Answer tricky = Call(*client, "PUT", "/t.json", R"("x&orderBy=1&print=silent")", form);
    EXPECT_EQ(tricky.status, 200) << "a body never becomes query parameters";
    EXPECT_EQ(tricky.body, R"("x&orderBy=1&print=silent")");
    Answer multipart = Call(*client, "PUT", "/m.json", "--b\r\n\r\nx\r\n--b--\r\n",
                            {{"Content-Type", "multipart/form-data; boundary=b"}});
    EXPECT_EQ(multipart.status, 400);
    EXPECT_EQ(multipart.body, ErrorText(msg::BAD_JSON));

    std::string piece = "  " + std::string(16 * 1024, ' ');  // sent chunked: no declared length
    int sent = 0;
    auto res = client->Put(
        "/c.json",
        [&](size_t, httplib::DataSink& sink) {
            if (sent++ < 8)
                sink.write(piece.data(), piece.size());
            else
                sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(res->body, ErrorText(msg::WRITE_TOO_BIG));
    EXPECT_EQ(Call(*client, "GET", "/c.json").body, "null");
}
