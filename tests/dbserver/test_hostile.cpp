// grainfit-db as a stranger finds it: hostile requests against the real binary with the game's
// own rules, each refused with the expected answer and leaving the data as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "DbTestSupport.h"
#include "dbserver/Messages.h"
#include "dbserver/Tokens.h"

using namespace dbtest;
using nlohmann::json;
namespace msg = dbserver::msg;

namespace {

// The owner's credential, handed to the server in a file and sent back as auth= to prepare and
// inspect the data.
constexpr const char* SECRET = "hostile-table-owner-secret";

struct RawAnswer {
    int status = 0;    // 0: no answer
    std::string head;  // in lower case
    std::string body;
};

// Joins a chunked body's pieces; what cannot be read is dropped.
std::string Dechunk(std::string_view in) {
    std::string out;
    while (!in.empty()) {
        // A piece is a size in hex, CRLF, the data and another CRLF. For "4\r\nabcd\r\n0\r\n\r\n"
        // the first pass copies "abcd" and the second reads size 0, which ends the body.
        size_t eol = in.find("\r\n");
        if (eol == std::string_view::npos) break;
        // strtoul stops at the first character that is no hex digit, so anything after the size on
        // that line is ignored, and a line without a number gives 0 and ends the loop.
        size_t size = std::strtoul(std::string(in.substr(0, eol)).c_str(), nullptr, 16);
        in.remove_prefix(eol + 2);
        if (size == 0 || size > in.size()) break;
        out.append(in.substr(0, size));
        // Skips the data and the CRLF behind it; the minimum covers input that ends before that
        // CRLF.
        in.remove_prefix(std::min(in.size(), size + 2));
    }
    return out;
}

// Sends bytes exactly as given (no client cleans the path or the headers up) and reads the
// answer to the end of the connection.
RawAnswer Send(int port, const std::string& method, const std::string& target,
               const std::vector<std::string>& headers, const std::string& body) {
    // Read waits for the peer to close, so without this header a kept-alive connection would hold
    // each request up until the 30 second timeout.
    std::string extra = "Connection: close\r\n";
    for (const auto& h : headers) extra += h + "\r\n";
    // Sent even for an empty body. A GET gets no length, so a row that gives a GET a body must
    // bring its own Content-Length header.
    if (method != "GET") extra += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    RawConnection raw(port);
    if (!raw.Connected()) return {};
    raw.Send(RequestHead(method, target, extra) + body);  // may answer and close before the end
    const std::string in = raw.Read(30000);
    RawAnswer out;
    // In "HTTP/1.1 200 OK" the first space is at 8, so atoi reads from 9 and stops after 200. An
    // answer without a complete head leaves status 0.
    size_t space = in.find(' '), end = in.find("\r\n\r\n");
    if (space == std::string::npos || end == std::string::npos) return out;
    out.status = std::atoi(in.c_str() + space + 1);
    std::string head = in.substr(0, end);
    // Header names are case-insensitive, so the head is lowered once and searched in lower case
    // from here on. The cast is needed because tolower is undefined for negative char values.
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out.head = head;
    std::string_view rest = std::string_view(in).substr(end + 4);
    if (head.find("transfer-encoding: chunked") != std::string::npos) {
        out.body = Dechunk(rest);
    } else if (size_t at = head.find("content-length:"); at != std::string::npos) {
        // 15 is the length of "content-length:", and strtoul skips the space after it. The body is
        // cut to the length announced, or is shorter if fewer bytes came.
        size_t length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
        out.body = std::string(rest.substr(0, length));
    } else {
        // With neither header, the body is whatever came before the connection closed.
        out.body = std::string(rest);
    }
    return out;
}

// One request and the refusal it must meet; status and error are both compared, so a refusal for
// another reason does not pass.
struct Row {
    std::string what;
    std::string method, target;  // the target as it goes on the wire, percent-encoded or not
    std::vector<std::string> headers;
    std::string body;
    int status;
    std::string error;           // the message of the error body expected
    bool needsValidate = false;  // refused by the rules file's .validate alone
};

// Starts the server process on a free port for each test, logs in two players and stores a record
// for each plus a Config, so that the tests have data which a wrongly accepted request would
// visibly change.
class Hostile : public ::testing::Test {
  protected:
    void SetUp() override {
        rulesFile = std::string(GRAINFIT_RESOURCES) + "/rules.json";
        // The file ends in a newline while the requests send the secret without one, so the setup
        // works only if the server leaves the newline out.
        WriteFile(dir.File("secret"), std::string(SECRET) + "\n");
        std::vector<std::string> args{"--listen",       "127.0.0.1:0",     "--data",
                                      dir.File("data"), "--rules",         rulesFile,
                                      "--secret-file",  dir.File("secret")};
        // Read once, here: a derived fixture must fill extraArgs before it calls this SetUp.
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        db = std::make_unique<DbProcess>(dir, args);
        port = db->Port();
        // Port gives 0 when the listening line never came. The fatal check ends SetUp, and gtest
        // then skips the test body.
        ASSERT_GT(port, 0) << db->Stderr();
        for (auto* who : {&ann, &bob}) {
            // Ids and tokens come from a real login, so the rows use credentials this very server
            // issued.
            RawAnswer login = Send(port, "POST", "/graph/login", {"Content-Type: application/json"},
                                   who == &ann ? R"({"name":"Ann"})" : R"({"name":"Bob"})");
            ASSERT_EQ(login.status, 200) << login.body;
            json player = json::parse(login.body);
            who->id = player["id"];
            who->token = player["token"];
        }
        for (const auto* who : {&ann, &bob}) {
            // The starting Score of 1000 matters to the table: a patch to 10 is a decrease, and
            // the closing write of 2000 is a rise.
            json record = {{"CountryCode", "US"},
                           {"FbId", who->id},
                           {"Score", 1000},
                           {"UserName", who == &ann ? "Ann" : "Bob"}};
            // Written with the owner's secret, as Config is below, so the starting data does not
            // depend on what a player may write.
            ASSERT_EQ(Send(port, "PUT", "/Leaderboard/" + who->id + ".json?auth=" + SECRET, {},
                           record.dump())
                          .status,
                      200);
        }
        ASSERT_EQ(Send(port, "PUT", std::string("/Config.json?auth=") + SECRET, {},
                       R"({"version":3,"levels":[1,2,3]})")
                      .status,
                  200);
    }

    // Reads the whole tree from the root as the owner. An answer that is no JSON becomes a
    // discarded value instead of an exception, so callers have to check for it.
    json Everything() {
        RawAnswer all = Send(port, "GET", std::string("/.json?auth=") + SECRET, {}, "");
        EXPECT_EQ(all.status, 200);
        return json::parse(all.body, nullptr, false);
    }

    // True when the rules file has .validate rules to be refused by.
    bool RulesValidate() { return ReadFile(rulesFile).find(".validate") != std::string::npos; }

    // Sends every row of the REST table, each refused and changing nothing.
    void RestRequestsChangeNothing();

    struct Player {
        std::string id, token;
    };
    std::vector<std::string> extraArgs;  // more flags for the server
    TempDir dir;
    std::string rulesFile;
    // Declared after dir, so it is destroyed first: the process is gone before its folder is
    // removed.
    std::unique_ptr<DbProcess> db;
    int port = 0;
    Player ann, bob;
};

std::string Flip(std::string token) {  // the signature's last hex digit, changed
    token.back() = token.back() == '0' ? '1' : '0';
    return token;
}

}  // namespace

// The table lives in a fixture method because HostileWeb runs it a second time against a server
// that also serves files.
TEST_F(Hostile, RequestsFromStrangersAndCheatsChangeNothing) {
    RestRequestsChangeNothing();
}

// Takes a snapshot of the database, sends the rows one by one, and after each compares the status,
// the exact error body and the whole database with what is expected. An ordinary write at the end
// shows that the server still accepts good requests. Rows must not depend on each other, since
// none of them may change anything.
void Hostile::RestRequestsChangeNothing() {
    const std::string A = ann.id, B = bob.id, tokA = ann.token, tokB = bob.token;
    const std::string recA = "/Leaderboard/" + A + ".json", recB = "/Leaderboard/" + B + ".json";
    // Both begin with "?", so a row adds further parameters with "&" and puts these directly after
    // the path.
    const std::string asA = "?auth=" + tokA, owner = std::string("?auth=") + SECRET;
    const std::string bearerA = "Authorization: Bearer " + tokA;
    // A record A may store: it names A, and its Score is above the 1000 from SetUp. Rows that
    // replay it with a bad credential or header therefore have nothing else to be refused for.
    const std::string record =
        json({{"CountryCode", "US"}, {"FbId", A}, {"Score", 2000}, {"UserName", "Ann"}}).dump();
    // Copies the good record and replaces or adds a single field, so that this field alone decides
    // the answer.
    auto recordWith = [&](const std::string& key, const json& value) {
        json r = json::parse(record);
        r[key] = value;
        return r.dump();
    };
    const std::string otherServer =
        dbserver::Tokens(std::string(64, 'a')).Issue(A);  // a token from someone else's server
    // Builds "/k" 33 times and then ".json". Its row uses the owner's secret, so the depth and not
    // a permission is what gets it refused.
    const std::string deep33 = [] {
        std::string p;
        for (int i = 0; i < 33; ++i) p += "/k";
        return p + ".json";
    }();
    // Both come with 401 but mean different things: badAuth says the credential itself was turned
    // down, denied says that the rules do not let this caller do it. A row expecting the wrong one
    // would hide which check answered.
    const std::string denied = msg::PERMISSION_DENIED, badAuth = msg::BAD_AUTH;
    const std::string override = msg::BAD_METHOD_OVERRIDE, sv = msg::BAD_SERVER_VALUE;
    auto ovr = [](const char* m) { return std::string("X-HTTP-Method-Override: ") + m; };

    // Rows about form, such as depth, key length or nesting, mostly use the owner's secret to keep
    // the rules out of the answer. The nesting rows show the order of checks: 1,000,000 brackets
    // meet the limit on values with 413, while 9,000 get past it and are refused with 400, as too
    // deep when closed and as bad JSON when not. The write-size row is 300 KiB of spaces before a
    // 1, valid JSON that only its size rules out.
    const std::vector<Row> rows = {
        // credentials
        {"forged signature",
         "PUT",
         recA + "?auth=" + A + "." + std::string(64, '0'),
         {},
         record,
         401,
         badAuth},
        {"altered signature", "PUT", recA + "?auth=" + Flip(tokA), {}, record, 401, badAuth},
        {"another player's name on A's signature",
         "PUT",
         recB + "?auth=" + B + tokA.substr(tokA.rfind('.')),
         {},
         record,
         401,
         badAuth},
        {"token replayed from another server",
         "PUT",
         recA + "?auth=" + otherServer,
         {},
         record,
         401,
         badAuth},
        {"A writes B's record", "PUT", recB + asA, {}, recordWith("FbId", B), 401, denied},
        {"A writes B's record by Bearer",
         "PUT",
         recB,
         {bearerA},
         recordWith("FbId", B),
         401,
         denied},
        {"A deletes B's record", "DELETE", recB + asA, {}, "", 401, denied},
        {"garbage Bearer on a public read",
         "GET",
         "/Leaderboard.json",
         {"Authorization: Bearer garbage"},
         "",
         401,
         badAuth},
        {"garbage Bearer on a write",
         "PUT",
         recA,
         {"Authorization: Bearer ...."},
         record,
         401,
         badAuth},
        {"other scheme", "PUT", recA, {"Authorization: Basic " + tokA}, record, 401, badAuth},
        {"owner secret beside A's token",
         "PUT",
         "/Config.json" + asA,
         {"Authorization: Bearer " + std::string(SECRET)},
         "1",
         401,
         badAuth},
        {"A's Bearer beside B's auth=",
         "PUT",
         recB + "?auth=" + tokB,
         {bearerA},
         recordWith("FbId", B),
         401,
         badAuth},
        {"empty auth=", "GET", "/Leaderboard.json?auth=", {}, "", 401, badAuth},
        // the method override
        {"override on GET", "GET", "/Leaderboard.json", {ovr("DELETE")}, "", 400, override},
        {"override on PUT", "PUT", recA + asA, {ovr("DELETE")}, record, 400, override},
        {"unknown override", "POST", recA + asA, {ovr("PURGE")}, record, 400, override},
        {"override to GET", "POST", "/Leaderboard.json", {ovr("GET")}, "{}", 400, override},
        {"stranger deletes by override",
         "POST",
         "/Leaderboard.json",
         {ovr("DELETE")},
         "",
         401,
         denied},
        {"A deletes B by override parameter",
         "POST",
         recB + asA + "&x-http-method-override=DELETE",
         {},
         "",
         401,
         denied},
        {"A patches the root by override",
         "POST",
         "/.json" + asA + "&x-http-method-override=PATCH",
         {},
         R"({"Config/version":9})",
         401,
         denied},
        {"header and parameter disagree",
         "POST",
         recA + asA + "&x-http-method-override=DELETE",
         {ovr("PUT")},
         record,
         400,
         override},
        {"override to PUT with no body",
         "POST",
         recA + asA,
         {ovr("PUT")},
         "",
         400,
         msg::EMPTY_BODY},
        // paths
        {"dot-dot", "PUT", "/Leaderboard/../Config.json" + asA, {}, "1", 400, msg::BAD_PATH_TOKEN},
        {"encoded dot-dot",
         "PUT",
         "/Leaderboard/%2e%2e/Config.json" + asA,
         {},
         "1",
         400,
         msg::BAD_PATH_TOKEN},
        {"encoded slash",
         "PUT",
         "/Leaderboard%2F" + B + ".json" + asA,
         {},
         recordWith("FbId", B),
         401,
         denied},
        {".priority write",
         "PUT",
         "/Leaderboard/" + A + "/.priority.json" + asA,
         {},
         "1",
         400,
         msg::BAD_PATH_TOKEN},
        {"33 segments", "PUT", deep33 + owner, {}, "1", 400, msg::PATH_TOO_DEEP},
        {"769-byte key",
         "PUT",
         "/" + std::string(769, 'k') + ".json" + owner,
         {},
         "1",
         400,
         msg::KEY_TOO_LONG},
        {"control character",
         "PUT",
         "/Leaderboard/" + A + "%01.json" + owner,
         {},
         "1",
         400,
         msg::BAD_PATH_TOKEN},
        {"invalid UTF-8 in the path",
         "PUT",
         "/Leaderboard/%C0%AF.json" + owner,
         {},
         "1",
         400,
         msg::BAD_PATH_TOKEN},
        {"invalid UTF-8 in a body key",
         "PUT",
         "/x.json" + owner,
         {},
         "{\"\xff\":1}",
         400,
         msg::BAD_JSON},
        {"hash in a body key",
         "PUT",
         recA + asA,
         {},
         R"({"a#b":1})",
         400,
         std::string(msg::BAD_KEY_PREFIX) + "1:2" + msg::BAD_KEY_SUFFIX},
        // query parameters on writes, and bad read parameters
        {"orderBy on a write",
         "PUT",
         recA + asA + "&orderBy=%22%24key%22",
         {},
         record,
         400,
         msg::QUERY_ON_WRITE},
        {"shallow on a delete",
         "DELETE",
         recA + asA + "&shallow=true",
         {},
         "",
         400,
         msg::QUERY_ON_WRITE},
        {"limit on a patch",
         "PATCH",
         recA + asA + "&limitToFirst=1",
         {},
         R"({"Score":3000})",
         400,
         msg::QUERY_ON_WRITE},
        {"shallow with orderBy",
         "GET",
         "/Leaderboard.json?shallow=true&orderBy=%22Score%22&limitToFirst=1",
         {},
         "",
         400,
         msg::SHALLOW_WITH_QUERY},
        {"shallow with limitToLast",
         "GET",
         "/Leaderboard.json?shallow=true&limitToLast=1",
         {},
         "",
         400,
         msg::SHALLOW_WITH_QUERY},
        {"timeout garbage", "GET", "/Leaderboard.json?timeout=soon", {}, "", 400, msg::BAD_TIMEOUT},
        {"timeout too long",
         "GET",
         "/Leaderboard.json?timeout=16min",
         {},
         "",
         400,
         msg::BAD_TIMEOUT},
        {"timeout overflowing",
         "GET",
         "/Leaderboard.json?timeout=1" + std::string(40, '9') + "ms",
         {},
         "",
         400,
         msg::BAD_TIMEOUT},
        {"writeSizeLimit garbage",
         "PUT",
         recA + asA + "&writeSizeLimit=all",
         {},
         record,
         400,
         msg::BAD_WRITE_SIZE_LIMIT},
        {"body over the tiny write size",
         "PUT",
         "/x.json" + owner + "&writeSizeLimit=tiny",
         {},
         std::string(300 * 1024, ' ') + "1",
         400,
         msg::WRITE_TOO_BIG},
        // server values
        {".sv beside keys",
         "PATCH",
         recA + asA,
         {},
         R"({"Score":{".sv":"timestamp","x":1}})",
         400,
         sv},
        {"unknown .sv", "PATCH", recA + asA, {}, R"({"Score":{".sv":"now"}})", 400, sv},
        {"increment of a string by a string",
         "PUT",
         "/Leaderboard/" + A + "/UserName.json" + asA,
         {},
         R"({".sv":{"increment":"x"}})",
         400,
         sv},
        {"increment overflowing",
         "PUT",
         "/Leaderboard/" + A + "/Score.json" + asA,
         {},
         R"({".sv":{"increment":1e400}})",
         400,
         msg::BAD_JSON},
        {".sv as a stranger", "PUT", recA, {}, R"({".sv":"timestamp"})", 401, denied},
        // bodies
        // more values than a body may hold: refused before it is parsed
        {"a million nesting levels",
         "PUT",
         "/x.json" + owner,
         {},
         std::string(1'000'000, '['),
         413,
         msg::WRITE_TOO_BIG},
        {"half a million levels, closed",
         "PUT",
         "/x.json" + owner,
         {},
         std::string(500'000, '[') + std::string(500'000, ']'),
         413,
         msg::WRITE_TOO_BIG},
        {"nine thousand levels, closed",
         "PUT",
         "/x.json" + owner,
         {},
         std::string(9'000, '[') + std::string(9'000, ']'),
         400,
         msg::PATH_TOO_DEEP},
        {"nine thousand levels, unclosed",
         "PUT",
         "/x.json" + owner,
         {},
         std::string(9'000, '['),
         400,
         msg::BAD_JSON},
        {"a NUL hiding the rest of the body",
         "PUT",
         recA + asA,
         {},
         record + std::string(1, '\0') + "junk",
         400,
         msg::BAD_JSON},
        {"number overflowing",
         "PUT",
         "/Leaderboard/" + A + "/Score.json" + asA,
         {},
         "1e400",
         400,
         msg::BAD_JSON},
        {"negative overflow", "PUT", "/x.json" + owner, {}, R"({"n":-1e400})", 400, msg::BAD_JSON},
        // places no player may write
        {"an empty update by a stranger", "PATCH", "/Config.json", {}, "{}", 401, denied},
        {"A writes Config", "PUT", "/Config.json" + asA, {}, R"({"version":9})", 401, denied},
        {"A patches Config", "PATCH", "/Config.json" + asA, {}, R"({"version":9})", 401, denied},
        {"A writes the root", "PUT", "/.json" + asA, {}, "{}", 401, denied},
        {"stranger deletes the root", "DELETE", "/.json", {}, "", 401, denied},
        {"A patches the root",
         "PATCH",
         "/.json" + asA,
         {},
         R"({"Leaderboard/)" + B + R"(/Score":1})",
         401,
         denied},
        {"A pushes into the board", "POST", "/Leaderboard.json" + asA, {}, record, 401, denied},
        {"A writes outside the board", "PUT", "/Cheats.json" + asA, {}, "1", 401, denied},
        // refused by the record's .validate
        {"FbId naming another player",
         "PUT",
         recA + asA,
         {},
         recordWith("FbId", B),
         401,
         denied,
         true},
        {"Score as text", "PUT", recA + asA, {}, recordWith("Score", "lots"), 401, denied, true},
        {"Score negative", "PUT", recA + asA, {}, recordWith("Score", -5), 401, denied, true},
        {"Score past the maximum",
         "PUT",
         recA + asA,
         {},
         recordWith("Score", 1e15),
         401,
         denied,
         true},
        {"Score going down", "PATCH", recA + asA, {}, R"({"Score":10})", 401, denied, true},
        {"UserName of 33 characters",
         "PUT",
         recA + asA,
         {},
         recordWith("UserName", std::string(33, 'n')),
         401,
         denied,
         true},
        {"CountryCode of three letters",
         "PUT",
         recA + asA,
         {},
         recordWith("CountryCode", "USA"),
         401,
         denied,
         true},
        {"an extra child", "PUT", recA + asA, {}, recordWith("Admin", true), 401, denied, true},
        {"FbId forged by a server value",
         "PATCH",
         recA + asA,
         {},
         R"({"FbId":{".sv":"timestamp"}})",
         401,
         denied,
         true},
    };

    // Without .validate rules the marked rows would be accepted and would change the data, so they
    // are left out and counted.
    const bool validates = RulesValidate();
    const json before = Everything();
    // A snapshot that did not parse would make the comparisons below meaningless, so the test
    // stops here.
    ASSERT_FALSE(before.is_discarded());
    // The two records from SetUp have to be in the snapshot; comparing one empty tree with another
    // would prove nothing.
    ASSERT_EQ(before["Leaderboard"].size(), 2u);
    size_t skipped = 0;
    for (const auto& row : rows) {
        if (row.needsValidate && !validates) {
            ++skipped;
            continue;
        }
        // Names the row in each failure under it. The target is cut to 200 characters because one
        // row carries a 769-byte key.
        SCOPED_TRACE(row.what + ": " + row.method + " " + row.target.substr(0, 200));
        RawAnswer a = Send(port, row.method, row.target, row.headers, row.body);
        EXPECT_EQ(a.status, row.status) << a.body.substr(0, 300);
        EXPECT_EQ(a.body, ErrorText(row.error));
        // Compared after each row and not once at the end, so that a change is reported under the
        // request that caused it. It also shows that the server still answers.
        EXPECT_EQ(Everything(), before);
    }
    // Prints the number of rows left out, since a passing run would otherwise look as if the full
    // table had been sent.
    if (skipped)
        std::cout << "[ NOTE     ] " << skipped << " rows need .validate in " << rulesFile << "\n";

    // The same server still does its work after all that.
    RawAnswer ok = Send(port, "PUT", recA + asA, {}, record);
    EXPECT_EQ(ok.status, 200) << ok.body;
    // Compared as parsed JSON, so key order and spacing in the answer do not matter.
    EXPECT_EQ(json::parse(ok.body), json::parse(record));
}

namespace {

// INDEX and APP are written to the folder and compared with the answers, and at the end with the
// files on disk.
constexpr const char* INDEX = "<!doctype html><title>Grainfit</title>";
constexpr const char* APP = "var Module = {};";

// The same server with the browser game's folder beside the data, the owner's secret file and
// the database one level up from it: all a path leaving the folder could reach.
class HostileWeb : public Hostile {
  protected:
    // The folder and its links are built before Hostile::SetUp, which starts the process and reads
    // extraArgs while doing so.
    void SetUp() override {
        const std::string web = dir.File("web");
        std::filesystem::create_directories(web + "/sub");
        WriteFile(web + "/index.html", INDEX);
        WriteFile(web + "/app.js", APP);
        WriteFile(web + "/sub/page.txt", "page");
        // Holds the secret, so that serving this file would also trip the search for SECRET in the
        // answers.
        WriteFile(web + "/.env", std::string("dot-file ") + SECRET);
        // A relative link is resolved from the folder it lies in: from web one ".." reaches the
        // secret, from web/sub it takes two. The secret is written only later by Hostile::SetUp,
        // and a link may point at nothing until then.
        std::filesystem::create_symlink("../secret", web + "/out");
        std::filesystem::create_symlink(dir.File("secret"), web + "/abs");
        std::filesystem::create_symlink("..", web + "/up");
        std::filesystem::create_symlink("../../secret", web + "/sub/out");
        // Points into the server's data folder, the one given with --data, where the database
        // appears once the server has made it.
        std::filesystem::create_symlink("../data/database.sqlite", web + "/db");
        // The one link whose target stays inside the folder; it must be followed and give the
        // content of app.js.
        std::filesystem::create_symlink("app.js", web + "/inner");
        // Opening a pipe for reading normally blocks until a writer comes, so a server that opened
        // it like a file would hang; the row for it expects a prompt 404.
        mkfifo((web + "/fifo").c_str(), 0600);
        extraArgs = {"--web", web};
        Hostile::SetUp();
    }
};

}  // namespace

// Files and database share one port and one space of paths, so the whole REST table must give the
// same answers with --web switched on.
TEST_F(HostileWeb, RestRequestsKeepTheirAnswersBesideTheFiles) {
    RestRequestsChangeNothing();
}

// Sends paths that try to get out of the web folder, and methods that would change it. Each answer
// is checked for its status and for traces of the secret or the database, and the two files are
// read again at the end.
TEST_F(HostileWeb, FileRequestsNeverLeaveTheFolder) {
    struct WebRow {
        std::string what;
        std::string method, target;  // as sent on the wire
        std::vector<std::string> headers;
        int status;
        std::string body;  // for a 200: the file expected
    };
    // Serves twice: as a file name too long for a path, and as an oversized If-None-Match value
    // with no closing quote, which must be ignored.
    const std::string longName(2000, 'a');
    // 400 is for paths malformed in themselves: dot segments, backslashes, control bytes, broken
    // UTF-8. 404 is for well-formed paths that name nothing to be served: hidden files, folders,
    // links leading out. "%252e%252e" decodes once to the plain name "%2e%2e" and so gets 404;
    // decoding it twice would make it "..". In "/in%dex.html" the "%de" is a valid escape for byte
    // 0xDE, which opens a two-byte UTF-8 sequence that the "x" after it does not complete, hence
    // 400.
    const std::vector<WebRow> rows = {
        {"dot-dot", "GET", "/../secret", {}, 400, ""},
        {"dot-dot below a folder", "GET", "/sub/../../secret", {}, 400, ""},
        {"encoded dot-dot", "GET", "/%2e%2e/secret", {}, 400, ""},
        {"encoded dot-dot and slash", "GET", "/%2E%2E%2Fsecret", {}, 400, ""},
        {"encoded slashes", "GET", "/sub%2f..%2f..%2fsecret", {}, 400, ""},
        {"decoded only once", "GET", "/%252e%252e/secret", {}, 404, ""},
        {"overlong UTF-8 dots", "GET", "/%c0%ae%c0%ae/secret", {}, 400, ""},
        {"invalid UTF-8", "GET", "/%ff%fe", {}, 400, ""},
        {"a bad escape read as a byte", "GET", "/in%dex.html", {}, 400, ""},
        {"backslashes", "GET", "/..\\secret", {}, 400, ""},
        {"encoded backslashes", "GET", "/sub%5c..%5c..%5csecret", {}, 400, ""},
        {"encoded NUL", "GET", "/index.html%00/../../secret", {}, 400, ""},
        {"encoded NUL before .json", "GET", "/app.js%00.json", {}, 400, ""},
        // The HTTP library ends the path at a raw NUL: what is left is checked like any path.
        {"raw NUL", "GET", std::string("/index.html") + '\0' + "/../../secret", {}, 200, INDEX},
        {"a NUL in the query is no NUL in the path", "GET", "/index.html?x=%00", {}, 200, INDEX},
        {"control character", "GET", "/index%01.html", {}, 400, ""},
        {"a long path", "GET", "/" + longName, {}, 414, ""},
        {"a path past the head's memory", "GET", "/" + std::string(70000, 'a'), {}, 414, ""},
        {"absolute form", "GET", "http://127.0.0.1/../secret", {}, 400, ""},
        {"asterisk", "OPTIONS", "*", {}, 405, ""},
        {"dot-file", "GET", "/.env", {}, 404, ""},
        {"encoded dot-file", "GET", "/%2eenv", {}, 404, ""},
        {"dot segment", "GET", "/./index.html", {}, 400, ""},
        {"folder", "GET", "/sub", {}, 404, ""},
        {"folder with a slash", "GET", "/sub/", {}, 404, ""},
        {"empty segment", "GET", "//secret", {}, 404, ""},
        {"link out", "GET", "/out", {}, 404, ""},
        {"absolute link", "GET", "/abs", {}, 404, ""},
        {"through a link to the parent", "GET", "/up/secret", {}, 404, ""},
        {"link out from below", "GET", "/sub/out", {}, 404, ""},
        {"link to the database", "GET", "/db", {}, 404, ""},
        {"pipe", "GET", "/fifo", {}, 404, ""},
        {"precompressed copy that leads out", "GET", "/out", {"Accept-Encoding: gzip"}, 404, ""},
        {"link inside", "GET", "/inner", {}, 200, APP},
        {"put", "PUT", "/index.html", {}, 405, ""},
        {"post", "POST", "/app.js", {}, 405, ""},
        {"delete", "DELETE", "/index.html", {}, 405, ""},
        {"patch", "PATCH", "/index.html", {}, 405, ""},
        {"override to delete", "POST", "/index.html", {"X-HTTP-Method-Override: DELETE"}, 405, ""},
        {"unknown method", "TRACE", "/", {}, 405, ""},
        {"garbage If-None-Match", "GET", "/app.js", {"If-None-Match: \"" + longName}, 200, APP},
        {"garbage Accept-Encoding",
         "GET",
         "/app.js",
         {"Accept-Encoding: gzip;q=9;;,,*;q"},
         200,
         APP},
        {"a GET with a body", "GET", "/app.js", {"Content-Length: 5"}, 200, APP},
    };
    for (const WebRow& row : rows) {
        SCOPED_TRACE(row.what + ": " + row.method + " " + row.target.substr(0, 80));
        // Only that one row has a body; its own header announces 5 bytes, the length of "hello".
        RawAnswer a = Send(port, row.method, row.target, row.headers,
                           row.what == "a GET with a body" ? "hello" : "");
        EXPECT_EQ(a.status, row.status) << a.body.substr(0, 200);
        EXPECT_EQ(a.body.find(SECRET), std::string::npos);
        // A SQLite database file begins with the text "SQLite format 3", so this catches the file
        // being sent under whatever path.
        EXPECT_EQ(a.body.find("SQLite"), std::string::npos);
        if (row.status == 200) {
            EXPECT_EQ(a.body, row.body);
        }
        if (row.status == 405) {
            // Searched in lower case because Send lowers the whole head.
            EXPECT_NE(a.head.find("allow: get, head"), std::string::npos);
        }
    }
    // The PUT, POST, DELETE and PATCH rows were aimed at these two files, so the disk is checked
    // as well as the answers.
    EXPECT_EQ(ReadFile(dir.File("web/index.html")), INDEX);
    EXPECT_EQ(ReadFile(dir.File("web/app.js")), APP);
    // The same server still serves the page and its data.
    EXPECT_EQ(Send(port, "GET", "/", {}, "").body, INDEX);
    // Compared as exact text: the keys come back sorted, although SetUp wrote version before
    // levels. The read carries no credential, so Config must be readable by anyone.
    EXPECT_EQ(Send(port, "GET", "/Config.json", {}, "").body, R"({"levels":[1,2,3],"version":3})");
}
