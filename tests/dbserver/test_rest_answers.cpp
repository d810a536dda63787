// The server's answers, row by row, over real HTTP: writes, reads, paths, keys and errors.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>
#include <tuple>

#include "DbTestSupport.h"
#include "dbserver/Messages.h"
#include "dbserver/Tokens.h"

using namespace dbtest;
using nlohmann::json;
namespace msg = dbserver::msg;

namespace {

// Open rules with the index the query rows order by.
constexpr const char* OPEN_INDEXED_RULES =
    R"({"rules":{".read":true,".write":true,"T":{".indexOn":["Score","FbId"]}}})";

// One request and its answer. For errors, expected holds the bare message, which RunRows wraps
// with ErrorText.
struct Row {
    const char* method;
    std::string path;
    std::string body;
    int status;
    std::string expected;  // JSON compared as parsed; an error message compared word for word
    bool isError = false;
};

// Builds large bodies out of a short piece; zero times gives empty text.
std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Marks the row as an error, so its body is compared exactly instead of being parsed.
Row Err(const char* method, std::string path, std::string body, int status, std::string message) {
    return {method, std::move(path), std::move(body), status, std::move(message), true};
}

// Each test gets its own server with open rules, so in the rows below a refusal comes from the
// request itself and not from permissions.
class RestAnswers : public ServerTest {
  protected:
    void SetUp() override {
        dbserver::ServerOptions options;
        // A cap of 64 KiB lets the tests go over it with small bodies.
        options.maxWriteBytes = 64 * 1024;
        Start(OPEN_INDEXED_RULES, options);
    }

    // Rows run in order against one server, and later rows read what earlier ones wrote, so moving
    // or removing a row can break those after it.
    void RunRows(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.method) + " " + row.path + " " + row.body);
            Answer a = Call(*client, row.method, row.path, row.body);
            EXPECT_EQ(a.status, row.status);
            if (row.isError) {
                EXPECT_EQ(a.body, ErrorText(row.expected));
            } else {
                // Parsing without exceptions turns a body that is not JSON into a failed check for
                // this row, instead of ending the whole list.
                auto parsed = json::parse(a.body, nullptr, false);
                EXPECT_FALSE(parsed.is_discarded()) << a.body;
                EXPECT_EQ(parsed, json::parse(row.expected)) << a.body;
            }
        }
    }
};

// Builds a path of the given number of one-letter keys, for the rows around the depth limit of 32.
std::string Deep(size_t levels) {
    std::string path;
    for (size_t i = 0; i < levels; ++i) path += "/k";
    return path;
}

}  // namespace

TEST_F(RestAnswers, WritesAndReadsAnswerAsTheHostedDatabase) {
    // The answer echoes what is now stored, not what was sent: {} and {"gone":null} both come back
    // as null because they store nothing. PATCH is the exception and echoes its keys as given,
    // slashes included, though it writes each one as a path. Deleting c and d in turn leaves a
    // with no children, so a itself reads as null.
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
    // A node reads as an array when all its keys are integers and more than half of the places up
    // to the highest are filled. Keys 0 and 2 fill two of three and give an array with null in the
    // gap; 0 and 5 fill two of six, and 1 and 3 only two of four, so both stay objects.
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
    // Builds the full message for a bad key from its place in the body, given as line and column.
    auto keyAt = [&](const char* where) { return badKey + where + msg::BAD_KEY_SUFFIX; };
    // One byte over the longest key allowed, and one exactly at it.
    std::string longKey(769, 'k'), maxKey(768, 'k');
    // The place reported is the opening quote of the bad key: in {"ok":{"$x":1}} that is column 8.
    // Bodies with a zero byte are given with their length, since a plain literal would end at that
    // byte. Depth counts path and body together: 31 levels plus a and b make 33, one too many, and
    // a POST at level 32 fails because the new child would be the 33rd. The list of 9,999 numbers
    // just fits because the array itself is the 10,000th value.
    RunRows({
        Err("GET", "/a", "", 400, msg::NO_JSON_SUFFIX),
        Err("PUT", "/a.jso", "1", 400, msg::NO_JSON_SUFFIX),
        Err("PUT", "/a.json", "", 400, msg::EMPTY_BODY),
        Err("PUT", "/a.json", "{bad", 400, msg::BAD_JSON),
        Err("PUT", "/a.json", "1 2", 400, msg::BAD_JSON),
        Err("PUT", "/a.json", std::string("1\0junk", 6), 400, msg::BAD_JSON),
        Err("PATCH", "/a.json", std::string("{}\0{\"x\":1}", 10), 400, msg::BAD_JSON),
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
        // values, not bytes, are what a body costs: 10,001 under the byte cap is refused unparsed
        Err("PUT", "/a.json", "[" + Repeat("0,", 10000) + "0]", 413, msg::WRITE_TOO_BIG),
        Err("PATCH", "/a.json", "{\"x\":[" + Repeat("[],", 5000) + "[]]}", 413, msg::WRITE_TOO_BIG),
        {"PUT", "/a/many.json", "[" + Repeat("1,", 9998) + "1]", 200,
         "[" + Repeat("1,", 9998) + "1]"},  // 10,000 values: the cap
        {"PUT", "/a/text.json", "\"" + Repeat(",[{", 5000) + "\"", 200,
         "\"" + Repeat(",[{", 5000) + "\""},  // separators inside a string are no values
        {"DELETE", "/a.json", "", 200, "null"},
        Err("GET", "/a.json?auth=not-a-token", "", 401, msg::BAD_AUTH),
        Err("GET", "/a.json?shallow=yes", "", 400, msg::SHALLOW_NOT_BOOL),
        Err("GET", "/a.json?shallow=true&orderBy=%22%24key%22", "", 400, msg::SHALLOW_WITH_QUERY),
        {"GET", Deep(32) + ".json", "", 200, "1"},  // nothing above was written
        {"GET", "/a.json", "", 200, "null"},
    });
}

TEST_F(RestAnswers, PrintPrettyAndSilent) {
    // Pretty text puts a space on both sides of the colon, indents by two, places each array
    // element on its own line and ends with a line break.
    Answer a = Call(*client, "PUT", "/p.json?print=pretty", R"({"b":{"c":[1,"x"]},"a":true})");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(
        a.body,
        "{\n  \"a\" : true,\n  \"b\" : {\n    \"c\" : [\n      1,\n      \"x\"\n    ]\n  }\n}\n");
    // Each method, GET among them, succeeds with an empty 204 when silent is asked for.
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
        // A dash and 19 more characters, each a digit, a letter, a dash or an underscore, make the
        // fixed length of 20. With equal lengths, plain text order can follow the order of
        // creation.
        EXPECT_TRUE(std::regex_match(name, std::regex("-[-0-9A-Za-z_]{19}"))) << name;
        names.push_back(name);
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // is_sorted accepts equal neighbours, so the set is needed to show that no name was given
    // twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    json stored = json::parse(Call(*client, "GET", "/list.json").body);
    ASSERT_EQ(stored.size(), names.size());
    // Checks that a name leads to the body it was returned for, here the eighth one posted.
    EXPECT_EQ(stored[names[7]], json({{"i", 7}}));
    json firstTwo =
        json::parse(Call(*client, "GET", "/list.json?orderBy=%22%24key%22&limitToFirst=2").body);
    // Ordering by key therefore gives the oldest entries first, without any time stored in them.
    EXPECT_EQ(firstTwo, json({{names[0], {{"i", 0}}}, {names[1], {{"i", 1}}}}));
}

TEST_F(RestAnswers, ETagGuardsAWriteAgainstAStaleRead) {
    Call(*client, "PUT", "/e.json", R"({"n":1})");
    // The tag is asked for with a header and then stands for the value just read.
    Answer read = Call(*client, "GET", "/e.json", "", {{"X-Firebase-ETag", "true"}});
    ASSERT_FALSE(read.eTag.empty());
    Answer ok = Call(*client, "PUT", "/e.json", R"({"n":2})", {{"if-match", read.eTag}});
    EXPECT_EQ(ok.status, 200);
    // The same tag again, but the write just before changed the value, so it no longer matches.
    Answer stale = Call(*client, "PUT", "/e.json", R"({"n":3})", {{"if-match", read.eTag}});
    EXPECT_EQ(stale.status, 412);
    // A refused write brings back the current value and its tag, so a client can redo its change
    // without reading again.
    EXPECT_EQ(json::parse(stale.body), json({{"n", 2}}));
    EXPECT_NE(stale.eTag, read.eTag);
    // The value 3 must not have been stored.
    EXPECT_EQ(Call(*client, "GET", "/e.json").body, R"({"n":2})");
}

TEST_F(RestAnswers, SeedingWritesOnlyWhereNothingIsYet) {
    std::string error;
    ASSERT_TRUE(
        server->Data().Seed({"Config"}, json::parse(R"({"version":1,"list":[1,2]})"), error));
    // Finding something already there counts as success, not as an error, but the stored version
    // stays at 1. A server can thus be started with the same seed again without undoing later
    // changes.
    ASSERT_TRUE(server->Data().Seed({"Config"}, json::parse(R"({"version":2})"), error));
    EXPECT_EQ(json::parse(Call(*client, "GET", "/Config.json").body),
              json::parse(R"({"version":1,"list":[1,2]})"));
    // Seed data goes through the same key checks as a request, and a refusal leaves the node
    // empty.
    EXPECT_FALSE(server->Data().Seed({"Bad"}, json::parse(R"({"a.b":1})"), error));
    EXPECT_EQ(Call(*client, "GET", "/Bad.json").body, "null");
}

TEST_F(RestAnswers, BodiesAreJsonWhateverTheContentTypeSays) {
    const httplib::Headers form = {{"Content-Type", "application/x-www-form-urlencoded"}};
    std::string big = json(std::string(20000, 'a')).dump();  // over httplib's own form limit
    EXPECT_EQ(Call(*client, "PUT", "/big.json", big, form).status, 200);
    EXPECT_EQ(Call(*client, "GET", "/big.json").body, big);
    // Read as a form, this body would split at each & and turn into orderBy and print. It has to
    // be stored as one piece of text.
    Answer tricky = Call(*client, "PUT", "/t.json", R"("x&orderBy=1&print=silent")", form);
    EXPECT_EQ(tricky.status, 200) << "a body never becomes query parameters";
    EXPECT_EQ(tricky.body, R"("x&orderBy=1&print=silent")");
    Answer multipart = Call(*client, "PUT", "/m.json", "--b\r\n\r\nx\r\n--b--\r\n",
                            {{"Content-Type", "multipart/form-data; boundary=b"}});
    // Multipart gets no special treatment either: its text is simply not JSON.
    EXPECT_EQ(multipart.status, 400);
    EXPECT_EQ(multipart.body, ErrorText(msg::BAD_JSON));

    // A piece is 16,386 bytes, so the fourth one brings the total to 65,544, past the cap of
    // 65,536. The server has to count what arrives, as there is no length to refuse up front.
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
    // The client must get a real answer; a connection that was just dropped would leave res empty.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 413);
    EXPECT_EQ(res->body, ErrorText(msg::WRITE_TOO_BIG));
    EXPECT_EQ(Call(*client, "GET", "/c.json").body, "null");
}

TEST_F(RestAnswers, ServerValuesResolveWhereTheyAreStoredAndAreEchoedResolved) {
    using Clock = std::chrono::system_clock;
    auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now().time_since_epoch())
            .count();
    };
    const std::string stamp = R"({".sv":"timestamp"})";
    // Readings taken on both sides of the request bracket the server's stamp, which works because
    // server and test share one machine's clock.
    int64_t before = nowMs();
    Answer put =
        Call(*client, "PUT", "/sv.json",
             R"({"at":)" + stamp + R"(,"n":{".sv":{"increment":2}},"list":[)" + stamp + "]}");
    int64_t after = nowMs();
    ASSERT_EQ(put.status, 200) << put.body;
    json echoed = json::parse(put.body);
    // A double holds a time in milliseconds exactly, so the comparisons lose nothing.
    double at = echoed["at"];
    EXPECT_GE(at, before);
    EXPECT_LE(at, after);
    EXPECT_EQ(echoed["list"][0], echoed["at"]) << "one clock reading per request";
    EXPECT_EQ(echoed["n"], 2) << "nothing stored: the increment itself";
    // The echo must be what was really stored, not a second resolving of the same placeholders.
    EXPECT_EQ(json::parse(Call(*client, "GET", "/sv.json").body), echoed);

    Answer patch = Call(
        *client, "PATCH", "/sv.json",
        R"({"n":{".sv":{"increment":-0.5}},"deep/x":{".sv":{"increment":1}},"at":{".sv":{"increment":1}}})");
    ASSERT_EQ(patch.status, 200) << patch.body;
    // Each increment uses the stored value at its own path: n goes from 2 to 1.5, deep/x starts
    // from nothing and gives 1, and at moves one past its stamp.
    EXPECT_EQ(json::parse(patch.body), json({{"n", 1.5}, {"deep/x", 1}, {"at", at + 1}}));
    Call(*client, "PUT", "/sv/s.json", R"("text")");
    EXPECT_EQ(Call(*client, "PUT", "/sv/s.json", R"({".sv":{"increment":3}})").body, "3")
        << "a stored string counts as nothing";
    // A POST answers with the new name only, so the resolved stamp has to be read back from the
    // child.
    Answer pushed = Call(*client, "POST", "/sv/log.json", stamp);
    ASSERT_EQ(pushed.status, 200);
    std::string name = json::parse(pushed.body)["name"];
    json logged = json::parse(Call(*client, "GET", "/sv/log/" + name + ".json").body);
    EXPECT_TRUE(logged.is_number()) << logged;

    // Taken before the refused rows, so that the comparison at the end can show that none of them
    // changed anything.
    json kept = json::parse(Call(*client, "GET", "/sv.json").body);
    Call(*client, "PUT", "/huge.json", "1.7e308");
    const std::string sv = msg::BAD_SERVER_VALUE;
    // A placeholder must be the sole member of its object and hold either "timestamp" or one
    // numeric increment. At the top of a PATCH, .sv is a path instead and gets the patch error. In
    // the mixed body .sv passes the key check and the first bad key is b.c, whose quote stands in
    // column 26. The last increment would give 3.4e308, more than a double can hold, so the old
    // number stays.
    RunRows({
        Err("PUT", "/sv/a.json", R"({".sv":"now"})", 400, sv),
        Err("PUT", "/sv/a.json", R"({".sv":"timestamp","x":1})", 400, sv),
        Err("PUT", "/sv/a.json", R"({".sv":{"increment":"1"}})", 400, sv),
        Err("PUT", "/sv/a.json", R"({".sv":{"increment":1,"by":2}})", 400, sv),
        Err("PUT", "/sv/a.json", R"({".sv":{"decrement":1}})", 400, sv),
        Err("PUT", "/sv/a.json", R"({".sv":{}})", 400, sv),
        Err("PUT", "/sv/a.json", R"({".sv":null})", 400, sv),
        Err("PUT", "/sv/a.json", R"({"ok":[1,{".sv":true}]})", 400, sv),
        Err("PATCH", "/sv.json", R"({"n":{".sv":"timestamp","x":1}})", 400, sv),
        Err("PATCH", "/sv.json", R"({".sv":"timestamp"})", 400, msg::BAD_PATCH),
        Err("PUT", "/sv/a.json", R"({"a":{".sv":"timestamp"},"b.c":1})", 400,
            std::string(msg::BAD_KEY_PREFIX) + "1:26" + msg::BAD_KEY_SUFFIX),
        Err("PUT", "/huge.json", R"({".sv":{"increment":1.7e308}})", 400, msg::BAD_INCREMENT),
        {"GET", "/huge.json", "", 200, "1.7e308"},
    });
    EXPECT_EQ(json::parse(Call(*client, "GET", "/sv.json").body), kept);
}

TEST_F(RestAnswers, ConcurrentIncrementsAddUp) {
    constexpr int THREADS = 8, EACH = 25;
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            // Each thread has a client of its own, so the requests really meet in the server
            // instead of queueing on one connection.
            httplib::Client mine("127.0.0.1", server->Port());
            for (int i = 0; i < EACH; ++i)
                if (Call(mine, "PATCH", "/count.json", R"({"n":{".sv":{"increment":1}}})").status !=
                    200)
                    ++failed;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    // Eight threads with 25 increments each must give 200; reading and writing back in separate
    // steps would lose some of them and give less.
    EXPECT_EQ(Call(*client, "GET", "/count/n.json").body, std::to_string(THREADS * EACH));
}

TEST_F(RestAnswers, MethodOverrideIsAFullSwitchOfMethod) {
    // Builds the header that asks for another method.
    auto as = [](const char* method) {
        return httplib::Headers{{"X-HTTP-Method-Override", method}};
    };
    Call(*client, "PUT", "/o.json", R"({"a":1,"b":2})");
    Answer patch = Call(*client, "POST", "/o.json", R"({"b":3})", as("PATCH"));
    EXPECT_EQ(patch.status, 200);
    EXPECT_EQ(json::parse(patch.body), json({{"b", 3}}));
    EXPECT_EQ(json::parse(Call(*client, "GET", "/o.json").body), json({{"a", 1}, {"b", 3}}))
        << "an update, not a push";
    // The same switch can be made with a query parameter, for callers that cannot set headers.
    Answer put = Call(*client, "POST", "/o.json?x-http-method-override=PUT", R"({"c":4})");
    EXPECT_EQ(put.status, 200);
    // After the PUT, a and b are gone; a PATCH would have kept them.
    EXPECT_EQ(Call(*client, "GET", "/o.json").body, R"({"c":4})");
    Answer silent = Call(*client, "POST", "/o/c.json?print=silent", "5", as("PUT"));
    EXPECT_EQ(silent.status, 204);
    EXPECT_EQ(Call(*client, "GET", "/o/c.json").body, "5");
    Answer read = Call(*client, "GET", "/o.json", "", {{"X-Firebase-ETag", "true"}});
    httplib::Headers staleDelete = as("DELETE");
    // This tag does not match the stored value, so the delete must be refused: the condition
    // applies to the switched method as well.
    staleDelete.emplace("if-match", "0000000000000000");
    EXPECT_EQ(Call(*client, "POST", "/o.json", "", staleDelete).status, 412);
    httplib::Headers freshDelete = as("DELETE");
    freshDelete.emplace("if-match", read.eTag);
    Answer gone = Call(*client, "POST", "/o.json", "", freshDelete);
    EXPECT_EQ(gone.status, 200);
    EXPECT_EQ(gone.body, "null");
    // Leaves a known value for the refused requests below, many of which would change it if they
    // got through.
    Call(*client, "PUT", "/o.json", "1");

    const std::string bad = msg::BAD_METHOD_OVERRIDE;
    // Only a POST may be switched, and only to a write other than POST, spelled in capitals. Two
    // differing requests are refused, whether they come as header and parameter or as a repeated
    // parameter. All rows send an empty body, so in the last three the switch itself succeeds and
    // the error comes from the checks of the new method.
    for (const auto& [method, headers, path, status, message] :
         std::vector<std::tuple<const char*, httplib::Headers, std::string, int, std::string>>{
             {"GET", as("DELETE"), "/o.json", 400, bad},
             {"PUT", as("DELETE"), "/o.json", 400, bad},
             {"POST", as("GET"), "/o.json", 400, bad},
             {"POST", as("POST"), "/o.json", 400, bad},
             {"POST", as("delete"), "/o.json", 400, bad},
             {"POST", as("PUT"), "/o.json?x-http-method-override=DELETE", 400, bad},
             {"POST",
              {},
              "/o.json?x-http-method-override=PUT&x-http-method-override=DELETE",
              400,
              bad},
             {"POST", {}, "/o.json?x-http-method-override=TRACE", 400, bad},
             {"POST", as("PUT"), "/o.json", 400, msg::EMPTY_BODY},
             {"POST", as("PATCH"), "/o.json", 400, msg::EMPTY_BODY},
             {"POST", as("PUT"), "/o.json?orderBy=%22%24key%22", 400, msg::QUERY_ON_WRITE},
         }) {
        SCOPED_TRACE(std::string(method) + " " + path);
        Answer a = Call(*client, method, path, "", headers);
        EXPECT_EQ(a.status, status);
        EXPECT_EQ(a.body, ErrorText(message));
    }
    // None of the refused requests changed the value.
    EXPECT_EQ(Call(*client, "GET", "/o.json").body, "1");
    EXPECT_EQ(Call(*client, "PATCH", "/o.json", "").body, ErrorText(msg::EMPTY_BODY));
}

TEST_F(RestAnswers, ShallowTakesTheFirstChildrenByKey) {
    // By key these children run -1, 9, 10, 0a, a, b: integers by number first, then text by bytes.
    Call(*client, "PUT", "/s.json", R"({"b":{"x":1},"10":2,"a":3,"9":4,"-1":5,"0a":6})");
    // Children with plain values also show as true; only a node that is itself a leaf gives its
    // value. startAfter leaves out the key it names, and it needs limitToFirst beside it. Its key
    // may come without quotes: after 3, the next key is 9.
    RunRows({
        {"GET", "/s.json?shallow=true&limitToFirst=3", "", 200,
         R"({"-1":true,"9":true,"10":true})"},
        {"GET", "/s.json?shallow=true&limitToFirst=2&startAfter=%2210%22&timeout=300ms", "", 200,
         R"({"0a":true,"a":true})"},
        {"GET", "/s.json?shallow=true&limitToFirst=100&startAfter=%22a%22", "", 200,
         R"({"b":true})"},
        {"GET", "/s/a.json?shallow=true&limitToFirst=1", "", 200, "3"},
        {"GET", "/none.json?shallow=true&limitToFirst=1", "", 200, "null"},
        Err("GET", "/s.json?shallow=true&limitToFirst=0", "", 400, "limitToFirst must be positive"),
        Err("GET", "/s.json?shallow=true&limitToLast=1", "", 400, msg::SHALLOW_WITH_QUERY),
        Err("GET", "/s.json?shallow=true&startAfter=%22a%22", "", 400, msg::SHALLOW_WITH_QUERY),
        Err("GET", "/s.json?shallow=true&limitToFirst=1&equalTo=%22a%22", "", 400,
            msg::SHALLOW_WITH_QUERY),
        Err("GET", "/s.json?shallow=true&limitToFirst=1&orderBy=%22%24key%22", "", 400,
            msg::SHALLOW_WITH_QUERY),
        {"GET", "/s.json?shallow=true&limitToFirst=1&startAfter=3", "", 200, R"({"9":true})"},
        {"GET", "/s.json?shallow=true&limitToFirst=5&startAfter=a", "", 200, R"({"b":true})"},
    });
}

TEST_F(RestAnswers, TimeoutAndWriteSizeLimitAreHonouredOrRefused) {
    // 12,000 children, more than a tiny write may touch, sent in slices under the body cap
    for (int part = 0; part < 4; ++part) {
        json slice = json::object();
        // The slices take k0 to k2999, k3000 to k5999 and so on. The longest entry is 15 bytes, so
        // 3,000 of them stay near 45,000 bytes, below the cap of 65,536.
        for (int i = part * 3000; i < (part + 1) * 3000; ++i) slice["k" + std::to_string(i)] = i;
        ASSERT_EQ(Call(*client, "PATCH", "/wide.json?print=silent", slice.dump()).status, 204);
    }
    const std::string timeout = msg::BAD_TIMEOUT, limit = msg::BAD_WRITE_SIZE_LIMIT;
    // The longest timeout is 15 minutes, or 900000ms, and one millisecond more is refused. A
    // number needs a unit of ms, s or min; fractions are accepted but exponents are not. The size
    // limit counts the children a write removes, so even putting a single 1 over wide is too big
    // for tiny. This gives status 400, where an oversized body gives 413. Reading k11999
    // afterwards shows that the refused writes removed nothing.
    RunRows({
        {"GET", "/wide/k7.json?timeout=3ms", "", 200, "7"},
        {"GET", "/wide/k7.json?timeout=1.5s", "", 200, "7"},
        {"GET", "/wide/k7.json?timeout=15min", "", 200, "7"},
        {"GET", "/wide/k7.json?timeout=900000ms", "", 200, "7"},
        Err("GET", "/wide/k7.json?timeout=900001ms", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=16min", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=0s", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=-3s", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=3", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=3h", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=ms", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=1e3ms", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=99999999999999999999min", "", 400, timeout),
        Err("GET", "/wide/k7.json?timeout=3s&timeout=x", "", 400, timeout),
        Err("PUT", "/w.json?writeSizeLimit=huge", "1", 400, limit),
        Err("PUT", "/w.json?writeSizeLimit=", "1", 400, limit),
        Err("PUT", "/w.json?writeSizeLimit=Tiny", "1", 400, limit),
        {"PUT", "/w.json?writeSizeLimit=tiny", "1", 200, "1"},
        Err("DELETE", "/wide.json?writeSizeLimit=tiny", "", 400, msg::WRITE_TOO_BIG),
        Err("PUT", "/wide.json?writeSizeLimit=tiny", "1", 400, msg::WRITE_TOO_BIG),
        {"GET", "/wide/k11999.json", "", 200, "11999"},
        {"DELETE", "/wide/k1.json?writeSizeLimit=tiny", "", 200, "null"},
        {"DELETE", "/wide.json?writeSizeLimit=small", "", 200, "null"},
        {"GET", "/wide.json", "", 200, "null"},
    });
}

namespace {

// A server with an owner and per-player records, for the credentials a request carries.
class Credentials : public ServerTest {
  protected:
    // Anyone may read, a player may write only under their own id in u, and every other write
    // needs the owner's secret.
    void SetUp() override {
        dbserver::ServerOptions options;
        options.secret = "the-owner-secret";
        Start(
            R"({"rules":{".read":true,"u":{"$id":{".write":"auth != null && auth.uid == $id"}}}})",
            options);
    }
};

}  // namespace

TEST_F(Credentials, BearerNamesTheOwnerOrAPlayerAndAnythingElseIsRefused) {
    const std::string ann = server->IssueToken("ann"), bob = server->IssueToken("bob");
    struct Case {
        std::string authorization, path;
        int status;
        std::string body;  // the answer, or the error message when status is not 200
    };
    const std::string denied = msg::PERMISSION_DENIED, badAuth = msg::BAD_AUTH;
    // The scheme name matches in any case and extra spaces are ignored. Credentials may be given
    // twice only if they are the same; a token beside a different one is refused, even when each
    // would be valid alone. A valid token for the wrong player gets the denied message, while an
    // unusable credential gets the authentication one.
    for (const auto& c : std::vector<Case>{
             {"Bearer " + ann, "/u/ann.json", 200, "1"},
             {"bearer   " + ann + " ", "/u/ann.json", 200, "1"},
             {"BEARER " + ann, "/u/ann.json", 200, "1"},
             {"Bearer the-owner-secret", "/other.json", 200, "1"},
             {"Bearer " + ann, "/u/bob.json", 401, denied},
             {"Bearer " + ann, "/u/bob.json?auth=" + ann, 401, denied},
             {"Bearer " + ann, "/u/ann.json?auth=" + ann, 200, "1"},
             {"Bearer " + ann, "/u/ann.json?auth=" + bob, 401, badAuth},
             {"Bearer " + ann, "/u/ann.json?auth=the-owner-secret", 401, badAuth},
             {"Bearer " + ann, "/u/ann.json?access_token=junk", 401, badAuth},
             {"", "/u/ann.json?auth=" + ann + "&auth=" + bob, 401, badAuth},
             {"Bearer " + ann + "x", "/u/ann.json", 401, badAuth},
             {"Bearer garbage", "/open.json", 401, badAuth},
             {"Bearer ", "/open.json", 401, badAuth},
             {"Bearer", "/open.json", 401, badAuth},
             {"Bearerx " + ann, "/u/ann.json", 401, badAuth},
             {"Basic YW5uOnB3", "/u/ann.json", 401, badAuth},
             {"Token " + ann, "/u/ann.json", 401, badAuth},
             {"", "/u/ann.json", 401, denied},
         }) {
        SCOPED_TRACE(c.authorization + " " + c.path);
        httplib::Headers headers;
        // An empty string stands for sending no header at all, which is different from sending one
        // without a value.
        if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
        Answer a = Call(*client, "PUT", c.path, "1", headers);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.body, c.status == 200 ? c.body : ErrorText(c.body));
        // Everyone may read here, so a 401 on a GET can only come from the credential itself.
        if (c.status == 401 && c.body == badAuth) {  // reads are refused alike, not anonymous
            EXPECT_EQ(Call(*client, "GET", c.path, "", headers).status, 401);
        }
    }
    // Only the rows with status 200 left anything behind; neither bob nor open was ever written.
    EXPECT_EQ(json::parse(Call(*client, "GET", "/.json").body),
              json::parse(R"({"u":{"ann":1},"other":1})"));
}

TEST(RouterAdmit, TheCheckBeforeTheBodyKnowsOverridesAndBearers) {
    std::string error;
    // The database lives in memory, so the router can be tested without files or a running server.
    auto db = dbserver::Database::Open(":memory:", nullptr, error);
    ASSERT_TRUE(db) << error;
    auto rules = dbserver::Rules::Parse(
        R"({"rules":{".read":true,"u":{"$id":{".write":"auth != null && auth.uid == $id"}}}})",
        error);
    ASSERT_TRUE(rules) << error;
    dbserver::Tokens tokens(std::string(64, 'c'));
    dbserver::RouterOptions options;
    options.adminSecret = "owner";
    // The lambda holds tokens by reference, so tokens has to outlive the router; being declared
    // first, it is destroyed after it.
    options.verifyToken = [&tokens](std::string_view t) { return tokens.Verify(t); };
    const dbserver::Router router(*db, std::move(*rules), options);
    const std::string ann = tokens.Issue("ann");
    struct Case {
        const char* method;
        std::string path, authorization, methodOverride, query;
        int refused;  // 0: admitted
    };
    // No request here has a body, so each verdict comes from method, path and credentials alone.
    // The override is applied before the rules are asked, whether it comes by header or parameter,
    // and one that is unknown or sits on a GET gives 400 before permissions matter.
    for (const auto& c : std::vector<Case>{
             {"PUT", "/u/ann.json", "Bearer " + ann, "", "", 0},
             {"POST", "/u/ann.json", "Bearer " + ann, "DELETE", "", 0},
             {"POST", "/u/ann.json", "", "DELETE", "", 401},
             {"POST", "/u/ann.json", "", "", "PUT", 401},
             {"POST", "/u/bob.json", "Bearer " + ann, "PATCH", "", 401},
             {"PUT", "/u/ann.json", "Bearer junk", "", "", 401},
             {"PUT", "/u/ann.json", "Digest " + ann, "", "", 401},
             {"PUT", "/x.json", "Bearer owner", "", "", 0},
             {"GET", "/u.json", "", "DELETE", "", 400},
             {"POST", "/u/ann.json", "Bearer " + ann, "MERGE", "", 400},
             {"POST", "/u/ann.json", "Bearer " + ann, "", "", 0},
         }) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + c.authorization + " " +
                     c.methodOverride + c.query);
        dbserver::Request r;
        r.method = c.method;
        r.path = c.path;
        r.authorization = c.authorization;
        r.methodOverride = c.methodOverride;
        // Added only when the case names one, so the other requests have no such parameter instead
        // of an empty one.
        if (!c.query.empty()) r.params.emplace("x-http-method-override", c.query);
        // An empty result means the request may go on; otherwise it holds the answer to send back.
        auto refused = router.Admit(r);
        EXPECT_EQ(refused ? refused->status : 0, c.refused);
    }
}
