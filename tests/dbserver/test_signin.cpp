// The sign-in under /graph: new players, their profile, their picture, and their tokens under the
// game's rules and across restarts.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "DbTestSupport.h"
#include "dbserver/Avatar.h"
#include "dbserver/Messages.h"
#include "dbserver/Profiles.h"
#include "dbserver/Tokens.h"

using namespace dbtest;
using nlohmann::json;

namespace {

// Handed to each server the fixture starts. The tests use it as the auth parameter that reads the
// whole tree, and as a bearer token that /graph/me has to refuse, since it is no player's token.
constexpr const char* SECRET = "owner-secret-for-tests";

// Builds the complete error body, so an equality check against it pins message, type and code
// together and also fails on an extra field.
json GraphError(const std::string& message, int code) {
    return {{"error", {{"message", message}, {"type", "OAuthException"}, {"code", code}}}};
}

// A PNG as pixels: three bytes each, row after row without padding. Read decoded first, because
// the other fields mean nothing while it is false.
struct Picture {
    bool decoded = false;
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Uses libpng's simplified reader in its two steps: the first reads the header and fills in width
// and height, the second writes the pixels into a buffer the caller has sized.
Picture Decode(const std::string& png) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return p;
    // The format has to be set between the two steps, because PNG_IMAGE_SIZE works from it and the
    // header's sizes: 128 by 128 in RGB needs 128 * 128 * 3 = 49152 bytes.
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which is what the buffer size above allows
    // for.
    p.decoded = png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) != 0;
    // The sizes are copied even if the pixels failed to decode, so they alone don't show that the
    // picture is good.
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    png_image_free(&image);
    return p;
}

// Runs each test against a server with the game's rules. A test logs in over /graph/login, takes
// the id and token from the answer, and uses them on /graph/me, on pictures or on leaderboard
// records. Profiles and the signing key belong to the server, so what a test still finds after a
// second Restart was read back from the data folder.
class SignIn : public ServerTest {
  protected:
    void SetUp() override { Restart(); }
    // Called by SetUp and again in the middle of a test. Rules and secret are the same each time,
    // so a difference after a restart comes from what was stored.
    void Restart() {
        dbserver::ServerOptions options;
        options.secret = SECRET;
        Start(GameRules(), options);
    }
    // A new player's answer, parsed; the test fails when the login does not succeed.
    json Login(const std::string& name) {
        // Dumping a json object escapes the name, so quotes or control characters in it can't
        // break the request body.
        Answer a = Call(*client, "POST", "/graph/login", json({{"name", name}}).dump());
        // An EXPECT rather than an ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_EQ(a.status, 200) << a.body;
        // With exceptions off, a body that is not JSON becomes a discarded value instead of a
        // throw.
        return json::parse(a.body, nullptr, false);
    }
    // Asks /graph/me as the holder of the token. The default query names only the name, yet the
    // answer carries the id as well.
    Answer Me(const std::string& token, const std::string& query = "?fields=name") {
        return Call(*client, "GET", "/graph/me" + query, "",
                    {{"Authorization", "Bearer " + token}});
    }
};

}  // namespace

// A token's signature is HMAC-SHA256 of the id under the key, in hex: the tokens players already
// hold stay valid whichever library computes it. The cases are the published HMAC-SHA256 ones.
TEST(Tokens, ASignatureIsTheHmacSha256OfTheIdUnderTheKey) {
    // The keys are 20, 4 and 131 bytes long. SHA-256 works on 64-byte blocks, so the first two are
    // padded and the third takes the path where the key itself is hashed.
    const struct {
        std::string key, uid, mac;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A key longer than the hash's block is hashed first.
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const auto& c : cases) {
        const dbserver::Tokens tokens(c.key);
        // A token is the id, a dot and 64 hex digits. Issue must produce exactly this text, and
        // Verify must return the id from it, so the two can't drift apart together without a row
        // failing.
        EXPECT_EQ(tokens.Issue(c.uid), c.uid + "." + c.mac) << c.uid;
        EXPECT_EQ(tokens.Verify(c.uid + "." + c.mac), c.uid) << c.uid;
    }
}

// Each row pairs a raw name with its cleaned form, or with nullopt when it is refused. Trimming
// comes before the length check: 32 letters with a space on either side are 34 characters and
// still pass. The limit is 32 UTF-16 units, so 31 letters and one emoji are refused: 32
// characters, but 31 + 2 = 33 units.
TEST(DisplayNames, AreTrimmedAndRefusedWhenNotAShortLineOfText) {
    struct Case {
        std::string raw;
        std::optional<std::string> name;
    };
    // The first takes two bytes and one UTF-16 unit, the second four bytes and two units, so a
    // count of the wrong thing gives a different result in some row.
    const std::string e = "\xc3\xa9", emoji = "\xf0\x9f\x98\x80";
    auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    const std::vector<Case> cases = {
        {"Ann", "Ann"},
        {"  Ann \t\r\n", "Ann"},
        {"Ann Lee", "Ann Lee"},
        {"\xc2\xa0Zo" + e + "\xe3\x80\x80", "Zo" + e},  // no-break and ideographic spaces
        {"\xef\xbb\xbf"
         "Ann",
         "Ann"},  // a byte-order mark in front
        {"\xe6\x9d\x8e\xe5\xb0\x8f\xe9\xbe\x8d", "\xe6\x9d\x8e\xe5\xb0\x8f\xe9\xbe\x8d"},
        {times("a", 32), times("a", 32)},
        {times(e, 32), times(e, 32)},          // counted in characters, not bytes
        {times(emoji, 16), times(emoji, 16)},  // 64 bytes, 32 UTF-16 units, as the rules count
        {" " + times("a", 32) + " ", times("a", 32)},
        {times("a", 33), std::nullopt},
        {times(emoji, 17), std::nullopt},  // 34 units: the leaderboard would refuse the name
        {times("a", 31) + emoji, std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"\xe3\x80\x80", std::nullopt},
        {"A\nB", std::nullopt},
        {"A\tB", std::nullopt},
        {std::string("A\0B", 3), std::nullopt},
        {"A\x7f", std::nullopt},
        {"A\xc2\x85"
         "B",
         std::nullopt},  // NEL inside
        {"A\xe2\x80\xa8"
         "B",
         std::nullopt},  // line separator inside
        {"\xff", std::nullopt},
        {"Ann\xc3", std::nullopt},           // cut off
        {"\xc0\x80", std::nullopt},          // overlong
        {"\xed\xa0\x80", std::nullopt},      // a surrogate
        {"\xf4\x90\x80\x80", std::nullopt},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        std::string why;
        auto name = dbserver::CleanDisplayName(c.raw, why);
        // Some rows are not valid UTF-8, and a plain dump would throw on them. The replace handler
        // and ASCII output keep the failure message printable.
        EXPECT_EQ(name, c.name) << json(c.raw).dump(-1, ' ', true, json::error_handler_t::replace);
        if (!c.name) {
            EXPECT_FALSE(why.empty());
        }
    }
}

// Rows share one server and run in order. A body over the login limit gets 413; one that is
// unreadable, lacks a string name or holds a refused name gets 400. Both kinds carry error code
// 100.
TEST_F(SignIn, LoginMakesAPlayerOrSaysWhyNot) {
    struct Case {
        std::string body;
        int status;
        std::string name;  // the answer's name when it succeeds
    };
    // Spaces after a JSON value are legal, so this body still parses at exactly MAX_LOGIN_BYTES.
    // The row with one space more differs only in length, which pins the limit to the byte.
    std::string padded = R"({"name":"Pad"})";
    padded += std::string(dbserver::MAX_LOGIN_BYTES - padded.size(), ' ');
    const std::vector<Case> cases = {
        {R"({"name":"Ann"})", 200, "Ann"},
        {R"({"name":"  Ann  ","other":1})", 200, "Ann"},
        {R"({"name":"Zo\u00eb \ud83d\ude00"})", 200, "Zo\xc3\xab \xf0\x9f\x98\x80"},
        {padded, 200, "Pad"},
        {padded + " ", 413, ""},
        {R"({"name":")" + std::string(1 << 20, 'a') + R"("})", 413, ""},
        {"", 400, ""},
        {"not json", 400, ""},
        {R"(["Ann"])", 400, ""},
        {R"({"nom":"Ann"})", 400, ""},
        {R"({"name":42})", 400, ""},
        {R"({"name":null})", 400, ""},
        {R"({"name":""})", 400, ""},
        {R"({"name":"   "})", 400, ""},
        {R"({"name":")" + std::string(33, 'a') + R"("})", 400, ""},
        {R"({"name":"A\nB"})", 400, ""},
        {R"({"name":"A\u0000B"})", 400, ""},
        {"{\"name\":\"A\xff"
         "B\"}",
         400, ""},                          // raw bytes that are not UTF-8
        {R"({"name":"\ud800"})", 400, ""},  // a lone surrogate escaped
    };
    std::set<std::string> ids;
    for (const auto& c : cases) {
        // Cut to 60 bytes because one body is over a megabyte long.
        SCOPED_TRACE(c.body.substr(0, 60));
        Answer a = Call(*client, "POST", "/graph/login", c.body);
        EXPECT_EQ(a.status, c.status) << a.body;
        json answer = json::parse(a.body, nullptr, false);
        if (c.status != 200) {
            // Ends the test here, as the lines below index into the error object.
            ASSERT_TRUE(answer.contains("error")) << a.body;
            EXPECT_EQ(answer["error"]["type"], "OAuthException");
            EXPECT_EQ(answer["error"]["code"], 100);
            continue;
        }
        ASSERT_TRUE(answer.is_object()) << a.body;
        const std::string id = answer.value("id", "");
        EXPECT_TRUE(dbserver::IsPlayerId(id)) << id;
        EXPECT_EQ(answer["name"], c.name);
        // The first two rows both sign in as Ann and must get different ids: a name does not
        // identify a player, and a second login makes a second one.
        EXPECT_TRUE(ids.insert(id).second) << "a second player got " << id;
        // The signature depends only on the id and the key, so issuing again gives the very token
        // the login returned.
        EXPECT_EQ(answer["token"], server->IssueToken(id));
        EXPECT_EQ(json::parse(Me(answer["token"]).body), json({{"name", c.name}, {"id", id}}));
    }
    // Login exists only as a POST; another method on the path is refused in the sign-in's own
    // error form.
    Answer get = Call(*client, "GET", "/graph/login");
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(json::parse(get.body)["error"]["type"], "OAuthException");
}

// Eight threads make 25 players each. Afterwards 200 distinct ids must exist, each with a profile
// behind it.
TEST_F(SignIn, PlayersLoggingInAtOnceAllGetTheirOwnId) {
    constexpr int THREADS = 8, EACH = 25;
    // Sized before the threads start and never resized, so each thread can append to its own inner
    // vector without a lock.
    std::vector<std::vector<std::string>> ids(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // A client for each thread, so that the logins overlap at the server instead of taking
            // turns on one connection.
            httplib::Client c("127.0.0.1", server->Port());
            for (int i = 0; i < EACH; ++i) {
                Answer a =
                    Call(c, "POST", "/graph/login", R"({"name":"P)" + std::to_string(t) + "\"}");
                json j = json::parse(a.body, nullptr, false);
                // A failed login is not reported here; it leaves the thread's list short, and the
                // size check after the join catches it.
                if (a.status == 200 && j.is_object()) ids[t].push_back(j.value("id", ""));
            }
        });
    // The lists may be read only once all threads have ended.
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(ids[t].size(), static_cast<size_t>(EACH));
        for (auto& id : ids[t]) {
            all.insert(id);
            // A picture is served only for an id with a profile, so 200 shows the player was
            // really stored.
            EXPECT_EQ(Call(*client, "GET", "/graph/" + id + "/picture").status, 200) << id;
        }
    }
    // Two threads given the same id would leave the set smaller than 200.
    EXPECT_EQ(all.size(), static_cast<size_t>(THREADS * EACH));
}

// Tries one player's token in each accepted form, then tokens that are missing, cut, forged or
// signed elsewhere. The last row is properly signed by this server for an id without a profile:
// the token is good, so the answer is 404 with code 803 and not 401.
TEST_F(SignIn, MeAnswersOnlyAValidTokenOfThisServer) {
    json ann = Login("Ann");
    const std::string id = ann["id"], token = ann["token"];
    dbserver::ServerOptions elsewhere;  // memory only: a key of its own
    std::string error;
    auto other = dbserver::Server::Start(elsewhere, error);
    ASSERT_TRUE(other) << error;
    // Issued for the same id, so only the signature differs from Ann's real token.
    const std::string foreign = other->IssueToken(id);
    ASSERT_FALSE(foreign.empty());
    // The refused rows share one body; the answer does not tell which part of the token was wrong.
    const json badToken = GraphError("Invalid OAuth access token.", 190);

    struct Case {
        httplib::Headers headers;
        std::string query;
        int status;
        json body;
    };
    // The scheme word is read in either case. The fields parameter selects what is returned: name
    // brings the id along, id alone leaves the name out, and no parameter gives both.
    const std::vector<Case> cases = {
        {{{"Authorization", "Bearer " + token}},
         "?fields=name",
         200,
         {{"name", "Ann"}, {"id", id}}},
        {{{"Authorization", "bearer " + token}},
         "?fields=name",
         200,
         {{"name", "Ann"}, {"id", id}}},
        {{{"Authorization", "Bearer " + token}}, "", 200, {{"name", "Ann"}, {"id", id}}},
        {{{"Authorization", "Bearer " + token}}, "?fields=id", 200, {{"id", id}}},
        {{{"Authorization", "Bearer " + token}},
         "?fields=id,%20name",
         200,
         {{"name", "Ann"}, {"id", id}}},
        {{}, "?fields=name&access_token=" + token, 200, {{"name", "Ann"}, {"id", id}}},
        {{}, "?fields=name", 401, badToken},
        {{{"Authorization", "Bearer "}}, "?fields=name", 401, badToken},
        {{{"Authorization", "Bearer nonsense"}}, "?fields=name", 401, badToken},
        {{{"Authorization", "Basic " + token}}, "?fields=name", 401, badToken},
        {{{"Authorization", "Bearer " + foreign}}, "?fields=name", 401, badToken},
        {{{"Authorization", "Bearer " + id + "." + std::string(64, '0')}}, "", 401, badToken},
        {{{"Authorization", "Bearer " + token.substr(0, token.size() - 1)}}, "", 401, badToken},
        {{{"Authorization", std::string("Bearer ") + SECRET}}, "", 401, badToken},
        {{{"Authorization", "Bearer " + server->IssueToken("123456789012345")}},
         "",
         404,
         GraphError("The signed-in player no longer exists.", 803)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query + " " + (c.headers.empty() ? "" : c.headers.begin()->second));
        Answer a = Call(*client, "GET", "/graph/me" + c.query, "", c.headers);
        EXPECT_EQ(a.status, c.status);
        // Parsed objects compare equal whatever the order of their fields, so the order is checked
        // separately on the raw text after the loop.
        EXPECT_EQ(json::parse(a.body, nullptr, false), c.body) << a.body;
    }
    // The same text, field for field, as the answer the game reads
    EXPECT_EQ(Me(token).body, R"({"name":"Ann","id":")" + id + "\"}");
}

// Covers the size parameters first, then that a picture depends on the id alone, then ids that
// have none.
TEST_F(SignIn, PicturesArePngsOfTheAskedSizeAndTheSameForTheSameId) {
    const std::string ann = Login("Ann")["id"], bo = Login("Bo")["id"];
    struct Case {
        std::string query;
        int width, height;
    };
    // Each side is held between 16 and 256, and a number too long for an integer counts as large:
    // it gives 256. A value that is not wholly a number is ignored, so 12x gives the default 128
    // and not 12. With only height=48 the width becomes 48 too.
    const std::vector<Case> cases = {
        {"?type=square&height=128&width=128", 128, 128},
        {"", 128, 128},
        {"?width=64&height=64", 64, 64},
        {"?height=48", 48, 48},
        {"?width=8&height=8", 16, 16},
        {"?width=0&height=-5", 16, 16},
        {"?width=1000&height=300", 256, 256},
        {"?width=99999999999999999999999&height=20", 256, 20},
        {"?width=abc&height=12x", 128, 128},
        {"?width=&height=1.5", 128, 128},
        {"?width=200&height=100", 200, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        // Fetched directly instead of through Call, because the content type is read from the
        // response's headers.
        auto res = client->Get(("/graph/" + ann + "/picture" + c.query).c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
        Picture p = Decode(res->body);
        ASSERT_TRUE(p.decoded);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
    }
    const std::string path = "/picture?type=square&height=128&width=128";
    // The second answer could come from a copy the server kept. Comparing with a direct AvatarPng
    // call as well shows that drawing it again gives the same bytes.
    Answer first = Call(*client, "GET", "/graph/" + ann + path);
    Answer again = Call(*client, "GET", "/graph/" + ann + path);
    Answer other = Call(*client, "GET", "/graph/" + bo + path);
    EXPECT_EQ(first.body, again.body);
    EXPECT_EQ(first.body, dbserver::AvatarPng(ann, 128, 128)) << "drawn afresh, not only kept";
    Picture a = Decode(first.body), b = Decode(other.body);
    // Without this check an undecoded picture could pass as different from the other one.
    ASSERT_TRUE(a.decoded && b.decoded);
    EXPECT_NE(a.rgb, b.rgb) << "two players look alike";
    std::set<uint32_t> colours;
    // Packs the three channels into one number, so the set counts distinct colours and not
    // distinct channel values.
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3)
        colours.insert(a.rgb[i] << 16 | a.rgb[i + 1] << 8 | a.rgb[i + 2]);
    EXPECT_GT(colours.size(), 3u) << "a figure on a ground, with shading";

    // Nobody's picture: an id without a profile, or not an id at all
    const json missing = GraphError("No player has this id.", 803);
    // Of these only "me" names a route, which wants a token and so answers 401. The
    // percent-encoded ones reach the server as bytes that are not UTF-8 and as a name with a slash
    // in it.
    for (std::string id : {std::string("123456789012345"), std::string("a.b"),
                           std::string("%FF%FE"), std::string("me"), std::string("..%2FConfig")}) {
        Answer a = Call(*client, "GET", "/graph/" + id + path);
        EXPECT_EQ(a.status, id == "me" ? 401 : 404) << id;
        json body = json::parse(a.body, nullptr, false);
        EXPECT_EQ(body["error"]["type"], "OAuthException") << id << " " << a.body;
        // Only the number of 15 digits has the form of an id, so the full message is checked for
        // it alone.
        if (id.size() == 15) {
            EXPECT_EQ(body, missing);
        }
    }
    // A signed-in player's own picture, as /me/picture
    const std::string token = server->IssueToken(ann);
    Answer mine =
        Call(*client, "GET", "/graph/me" + path, "", {{"Authorization", "Bearer " + token}});
    EXPECT_EQ(mine.body, first.body);
}

// Logs in, restarts on the same data folder, and uses the old token both on /graph/me and for a
// leaderboard write. It then checks that the tree holds that one record and nothing else.
TEST_F(SignIn, TokensOutliveARestartAndProfilesStayOutOfTheTree) {
    json ann = Login("Ann");
    const std::string id = ann["id"], token = ann["token"];
    const std::string keyFile = dir.File("data/signing.key");
    chmod(keyFile.c_str(), 0644);  // opened up by hand: still the key, and closed again
    Restart();
    EXPECT_EQ(json::parse(Me(token).body), json({{"name", "Ann"}, {"id", id}}));
    Answer put = Call(*client, "PUT", "/Leaderboard/" + id + ".json?auth=" + token,
                      R"({"CountryCode":"US","FbId":")" + id + R"(","Score":7,"UserName":"Ann"})");
    EXPECT_EQ(put.status, 200) << put.body;
    // The owner sees the whole tree: the leaderboard, and nothing of the profiles
    json root = json::parse(Call(*client, "GET", std::string("/.json?auth=") + SECRET).body);
    EXPECT_EQ(root, json::parse(R"({"Leaderboard":{")" + id + R"(":{"CountryCode":"US","FbId":")" +
                                id + R"(","Score":7,"UserName":"Ann"}}})"));

    // The word struct is needed because stat is also the name of the function called below.
    struct stat folder {
    }, key{};
    ASSERT_EQ(stat(dir.File("data").c_str(), &folder), 0);
    ASSERT_EQ(stat(keyFile.c_str(), &key), 0);
    // The mask drops the file-type bits and keeps the permissions. The key was left at 0644 before
    // the restart, so 0600 here shows that starting the server narrowed it.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
}

// The order of the rows matters. Bo's writes to Ann's id are refused while no record exists, then
// each player creates their own, then Bo is refused again over an existing record.
TEST_F(SignIn, APlayersTokenWritesOnlyTheirOwnRecord) {
    const json ann = Login("Ann"), bo = Login("Bo");
    const std::string annId = ann["id"], boId = bo["id"];
    const std::string annAuth = "?auth=" + ann["token"].get<std::string>();
    const std::string boAuth = "?auth=" + bo["token"].get<std::string>();
    const std::string record =
        R"({"CountryCode":"US","FbId":")" + annId + R"(","Score":10,"UserName":"Ann"})";
    struct Case {
        const char* method;
        std::string url;
        std::string body;
        int status;
    };
    // The third row aims at Ann's score from one level up, through a PATCH key that contains a
    // slash. The rules must judge the place the key leads to, not just the node in the URL.
    const std::vector<Case> cases = {
        {"PUT", "/Leaderboard/" + annId + ".json" + boAuth, record, 401},
        {"PATCH", "/Leaderboard/" + annId + ".json" + boAuth, R"({"Score":99})", 401},
        {"PATCH", "/Leaderboard.json" + boAuth, R"({")" + annId + R"(/Score":99})", 401},
        {"DELETE", "/Leaderboard/" + annId + ".json" + boAuth, "", 401},
        {"PUT", "/Leaderboard/" + annId + ".json" + annAuth, record, 200},
        {"PUT", "/Leaderboard/" + boId + ".json" + boAuth,
         R"({"CountryCode":"DE","FbId":")" + boId + R"(","Score":3,"UserName":"Bo"})", 200},
        {"PUT", "/Leaderboard/" + annId + ".json" + boAuth, record, 401},
    };
    for (const auto& c : cases) {
        Answer a = Call(*client, c.method, c.url, c.body);
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.url << " " << a.body;
        if (c.status == 401) {
            EXPECT_EQ(a.body, ErrorText(dbserver::msg::PERMISSION_DENIED));
        }
    }
    // Ann's own write set 10; a 99 here would mean that one of the refused patches got through.
    EXPECT_EQ(json::parse(Call(*client, "GET", "/Leaderboard/" + annId + "/Score.json").body), 10);
}

// Whether a path ends in .json decides which side answers, and with it the form of the error.
TEST_F(SignIn, UnknownSignInPathsAnswerInKindAndRestPathsStayRest) {
    Answer unknown = Call(*client, "GET", "/graph/nothing/here");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(json::parse(unknown.body)["error"]["type"], "OAuthException");
    // A body over what the server reads at all is refused by the HTTP layer, in each one's form
    dbserver::ServerOptions small;
    // A small cap of 64 KiB lets the test pass it with a short body. This server has a folder and
    // rules of its own and leaves the fixture's one alone.
    small.maxWriteBytes = 64 * 1024;
    TempDir smallDir;
    auto capped = StartServer(smallDir, R"({"rules":{".write":true}})", small);
    ASSERT_TRUE(capped);
    httplib::Client c("127.0.0.1", capped->Port());
    // One byte over the cap.
    const std::string big(small.maxWriteBytes + 1, ' ');
    Answer graph = Call(c, "POST", "/graph/login", big);
    EXPECT_EQ(graph.status, 413);
    EXPECT_EQ(json::parse(graph.body, nullptr, false), GraphError("The body is too large.", 100));
    Answer write = Call(c, "PUT", "/x.json", big);
    EXPECT_EQ(write.status, 413);
    EXPECT_EQ(write.body, ErrorText(dbserver::msg::WRITE_TOO_BIG));
    // Under .json the prefix is a node like any other, here refused by the game's rules
    Answer rest = Call(*client, "GET", "/graph/me.json");
    EXPECT_EQ(rest.status, 401);
    EXPECT_EQ(rest.body, ErrorText(dbserver::msg::PERMISSION_DENIED));
}
