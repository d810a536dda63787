// grainfit-db facing strangers at the connection level (body caps, refusals before the body,
// time-outs, idle crowds, memory per request), its event streams, and commits shared by
// concurrent writers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DbTestSupport.h"
#include "dbserver/EventStream.h"
#include "dbserver/Messages.h"

using namespace dbtest;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace msg = dbserver::msg;

namespace {

// The steady clock is not moved by changes to the system time, so the bounds checked with this
// hold. The cast drops the fraction: 1999.9 ms counts as 1999.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Anyone may read the whole tree, but an unsigned write is granted only below /open. That is why
// the tests write to /open/a.json when a rule should let them through, and to /x.json when none
// should.
constexpr const char* HOSTILE_RULES = R"({"rules": {
  ".read": true,
  "open": {".write": true},
  "Leaderboard": {".indexOn": ["Score"], "$id": {".write": "auth != null && auth.uid == $id"}}
}})";

// 65536 bytes, small enough that a declared length of 100000 or a few chunks pass it.
constexpr int MAX_BODY = 64 * 1024;
// The idle limit is the shortest of the three on purpose: a connection that drips bytes more often
// than every 2 seconds escapes it and can only be ended by the body or head deadline.
constexpr int IDLE_SECONDS = 2;
constexpr int BODY_SECONDS = 3;
constexpr int HEAD_SECONDS = 4;

// Each test gets its own server process with these tight limits. Members are destroyed in reverse
// order, so the client goes first, then the process, and the directory it writes to last.
class HostileConnections : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(dir.File("rules.json"), HOSTILE_RULES);
        WriteFile(dir.File("secret"), "owner-secret\n");
        // Port 0 lets the system pick a free port, so tests can run side by side; db->Port() then
        // gives the one chosen.
        db = std::make_unique<DbProcess>(
            dir, std::vector<std::string>{
                     "--port", "0", "--data", dir.File("data"), "--rules", dir.File("rules.json"),
                     "--secret-file", dir.File("secret"), "--max-body", std::to_string(MAX_BODY),
                     "--idle-timeout", std::to_string(IDLE_SECONDS), "--body-timeout",
                     std::to_string(BODY_SECONDS), "--head-timeout", std::to_string(HEAD_SECONDS)});
        ASSERT_GT(db->Port(), 0);
        client = std::make_unique<httplib::Client>("127.0.0.1", db->Port());
    }
    TempDir dir;
    std::unique_ptr<DbProcess> db;
    std::unique_ptr<httplib::Client> client;
};

// Frames bytes as one HTTP/1.1 chunk: the size in hex, a line break, the bytes, a line break.
// 65536 bytes start with "10000". An empty string would give "0" and a blank line, which ends the
// body, so pass only non-empty pieces.
std::string Chunk(const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

TEST_F(HostileConnections, RequestsRefusedFromTheirHeadOrCappedLeaveTheDataAlone) {
    struct Row {
        const char* what;
        std::string head;  // sent first
        std::string body;  // sent after the head, when the server still takes it
        int status;
        std::string error;  // the error text expected, empty: any body
    };
    // One chunk of this size fills the cap exactly; three of them make 196608 bytes, so the total
    // passes the cap although no single chunk does.
    const std::string big(MAX_BODY, ' ');
    std::string chunked;
    for (int i = 0; i < 3; ++i) chunked += Chunk(big);
    chunked += "0\r\n\r\n";
    // The rows also fix the order of the checks. Three of them declare 104857600 bytes, far over
    // the cap, yet expect 401 or 400 instead of 413: a missing right, a bad token and a bad path
    // are each reported before the size.
    const std::vector<Row> rows = {
        {"declared over the cap", RequestHead("PUT", "/open/a.json", "Content-Length: 100000\r\n"),
         "", 413, msg::WRITE_TOO_BIG},
        {"declared 100 MB, unsigned, where no rule grants",
         RequestHead("PUT", "/x.json", "Content-Length: 104857600\r\n"), "", 401,
         msg::PERMISSION_DENIED},
        {"declared far past any number",
         RequestHead("PUT", "/open/a.json", "Content-Length: 99999999999999999999999\r\n"), "", 413,
         ""},
        {"chunked past the cap",
         RequestHead("PUT", "/open/a.json", "Transfer-Encoding: chunked\r\n"), chunked, 413,
         msg::WRITE_TOO_BIG},
        {"a bad token",
         RequestHead("PUT", "/open/a.json?auth=forged", "Content-Length: 104857600\r\n"), "", 401,
         msg::BAD_AUTH},
        {"PUT without body or length", RequestHead("PUT", "/open/a.json", ""), "", 400,
         msg::EMPTY_BODY},
        {"POST without body or length", RequestHead("POST", "/open.json", ""), "", 400,
         msg::EMPTY_BODY},
        {"PATCH with length 0", RequestHead("PATCH", "/open.json", "Content-Length: 0\r\n"), "",
         400, msg::EMPTY_BODY},
        {"a method nobody serves", RequestHead("BREW", "/open.json", ""), "", 405, ""},
        {"no .json, 100 MB declared", RequestHead("PUT", "/open", "Content-Length: 104857600\r\n"),
         "", 400, msg::NO_JSON_SUFFIX},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        RawConnection raw(db->Port());
        ASSERT_TRUE(raw.Connected());
        auto start = Clock::now();
        ASSERT_TRUE(raw.Send(row.head));
        // The result is ignored because the server may answer and close while the body is still on
        // its way, and a send that fails then is no failure of the test.
        if (!row.body.empty()) raw.Send(row.body);
        // The first read stops at the blank line that ends the head; the second allows 300 ms for
        // the error text that follows it.
        raw.Read(5000, "\r\n\r\n");
        raw.Read(300);
        EXPECT_EQ(raw.Status(), row.status) << raw.Read(0);
        EXPECT_LT(MsSince(start), 3000);  // never after a wait for a body or a time-out
        if (!row.error.empty()) {
            EXPECT_EQ(raw.Body(), ErrorText(row.error));
        }
    }
    // One look at the root after all rows shows that no refused write left anything behind, not
    // even part of a chunked body.
    EXPECT_EQ(Call(*client, "GET", "/.json").body, "null");
}

TEST_F(HostileConnections, HugeBodiesNeverGrowTheServer) {
    const std::string piece(1 << 20, 'x');
    ASSERT_EQ(Call(*client, "GET", "/.json").status, 200);  // every lazy start-up cost paid
    // A peak never goes down, so comparing two readings also catches memory that was taken during
    // a request and given back before it ended.
    const long before = db->PeakKb();
    ASSERT_GT(before, 0);
    // The first path is refused for lack of a right. The second carries the secret, so it gets
    // past the rules and has to be stopped by the cap.
    for (const char* path : {"/x.json", "/open/a.json?auth=owner-secret"}) {  // unsigned, owner
        SCOPED_TRACE(path);
        RawConnection raw(db->Port());
        ASSERT_TRUE(raw.Send(RequestHead("PUT", path, "Transfer-Encoding: chunked\r\n")));
        // Up to 100 pieces of 1 MiB for each path; the loop stops early once the server has closed
        // the connection and a send fails.
        for (int i = 0; i < 100 && raw.Send(Chunk(piece)); ++i) {
        }
        raw.Send("0\r\n\r\n");
        raw.Read(10000, "\r\n\r\n");
        raw.Read(200);
        EXPECT_TRUE(raw.Status() == 401 || raw.Status() == 413) << raw.Read(0);
    }
    // 200 MB sent; the server's peak grows by less than a few MB
    EXPECT_LT(db->PeakKb() - before, 8 * 1024) << "peak resident kB grew from " << before;
    EXPECT_EQ(Call(*client, "GET", "/.json").body, "null");
}

TEST_F(HostileConnections, SilentAndSlowConnectionsAreClosedAndAnIdleCrowdBlocksNoOne) {
    std::vector<std::unique_ptr<RawConnection>> crowd;
    // These connections send nothing at all. They stay in the vector so that they remain open from
    // this side until the test ends, and only the server can close them.
    for (int i = 0; i < 300; ++i) crowd.push_back(std::make_unique<RawConnection>(db->Port()));
    RawConnection silentHead(db->Port());
    // The head breaks off in the middle of its Host line and nothing more follows, so this
    // connection is idle with a request half sent.
    ASSERT_TRUE(silentHead.Send("GET /open.json HTTP/1.1\r\nHost: 1"));
    RawConnection slowHead(db->Port());
    ASSERT_TRUE(slowHead.Send("GET /open.json HTTP/1.1\r\n"));
    RawConnection slowBody(db->Port());
    // The head is complete and promises 100 bytes. At one byte every 400 ms the loop below sends
    // about 20 at most, so the body can never be finished by the drip itself.
    ASSERT_TRUE(slowBody.Send(RequestHead("PUT", "/open/slow.json", "Content-Length: 100\r\n")));
    auto start = Clock::now();

    // With 300 connections open and silent, a request is still served.
    Answer served = Call(*client, "PUT", "/open/a.json", "1");
    EXPECT_EQ(served.status, 200);

    // A body and a head drip a byte at a time, each well within the idle time-out: their own
    // deadlines end them.
    auto drip = [](RawConnection& raw, const char* byte) {
        // A send can still succeed just after the other side has closed, so its result alone is
        // not enough. Read(0) takes in whatever has arrived without waiting, and must run before
        // Closed() is asked.
        return !raw.Send(byte) || (raw.Read(0), raw.Closed());
    };
    bool bodyCut = false, headCut = false;
    long long bodyMs = 0, headMs = 0;
    // Gives up 4 seconds after the longest deadline, at 8 seconds, so a server that never cuts the
    // connections fails the test instead of hanging it.
    while (MsSince(start) < (HEAD_SECONDS + 4) * 1000 && !(bodyCut && headCut)) {
        // The assignment inside the condition is meant: once a connection is cut it gets no more
        // bytes, and the time of the cut is not overwritten by later rounds.
        if (!bodyCut && (bodyCut = drip(slowBody, "1"))) bodyMs = MsSince(start);
        if (!headCut && (headCut = drip(slowHead, "X"))) headMs = MsSince(start);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    EXPECT_TRUE(bodyCut);
    // The clock was started after the request was sent, so the measured time can fall a little
    // short of the deadline; one second of slack covers that. The body has to last 2000 ms at
    // least, the head 3000 ms.
    EXPECT_GE(bodyMs, (BODY_SECONDS - 1) * 1000);
    // 0 is no status a server can send: the connection is expected to end without an answer.
    EXPECT_EQ(slowBody.Status(), 0);
    EXPECT_TRUE(headCut);
    EXPECT_GE(headMs, (HEAD_SECONDS - 1) * 1000);
    EXPECT_EQ(slowHead.Status(), 0);

    // Silent ones, and the unfinished head, are closed after the idle time-out.
    silentHead.Read((IDLE_SECONDS + 3) * 1000);
    EXPECT_TRUE(silentHead.Closed());
    EXPECT_EQ(silentHead.Status(), 0);
    crowd.front()->Read(2000);
    EXPECT_TRUE(crowd.front()->Closed());
    // Only the write made during the crowd is there. The key "slow" is missing, so a body cut
    // short is not stored in part.
    EXPECT_EQ(Call(*client, "GET", "/open.json").body, R"({"a":1})");
}

TEST(GrainfitDbDurability, KillNineDuringConcurrentWritesKeepsEveryAcknowledgedWrite) {
    TempDir dir;
    constexpr int WRITERS = 16;
    // Each writer touches only its own slot, and the slots are read after the threads are joined,
    // so the plain ints need no lock. 0 means no write was acknowledged, which is why the counting
    // starts at 1.
    std::vector<int> acknowledged(WRITERS, 0);
    const std::string open = OpenRulesFile(dir);
    {
        DbProcess db(dir, {"--port", "0", "--data", dir.File("data"), "--rules", open});
        ASSERT_GT(db.Port(), 0);
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < WRITERS; ++w)
            writers.emplace_back([&, w] {
                // A client for each thread gives 16 connections, so the writes really run at the
                // same time and can share a commit.
                httplib::Client c("127.0.0.1", db.Port());
                c.set_keep_alive(true);
                for (int n = 1; !stop && n < 100000; ++n) {
                    auto res = c.Put("/w/" + std::to_string(w) + ".json", std::to_string(n),
                                     "application/json");
                    // After the kill no answer comes and res is empty, which ends the loop. The
                    // number is recorded only after a 200, so it is never ahead of what the server
                    // promised.
                    if (!res || res->status != 200) break;
                    acknowledged[w] = n;
                }
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The kill must come before stop is set; the other way round the writers could finish
        // their last writes in peace and nothing would be cut off.
        db.Kill();  // while every writer has a write in flight
        stop = true;
        for (auto& t : writers) t.join();
    }
    // The first process is gone with its scope, so this one opens the same data directory alone
    // and can know only what reached the disk.
    DbProcess db(dir, {"--port", "0", "--data", dir.File("data"), "--rules", open});
    ASSERT_GT(db.Port(), 0);
    httplib::Client c("127.0.0.1", db.Port());
    // The children are named "0" to "15", and keys that run like this may come back as a JSON
    // array, so the lookup below takes an object or an array and counts a missing entry as 0.
    json stored = json::parse(Call(c, "GET", "/w.json").body);
    for (int w = 0; w < WRITERS; ++w) {
        SCOPED_TRACE(w);
        EXPECT_GT(acknowledged[w], 0);
        // the write in flight when the server died may or may not have landed
        int value =
            stored.is_object() && stored.contains(std::to_string(w))
                ? stored[std::to_string(w)].get<int>()
                : (stored.is_array() && w < static_cast<int>(stored.size()) ? stored[w].get<int>()
                                                                            : 0);
        EXPECT_GE(value, acknowledged[w]);
        // A writer sends n + 1 only after n was acknowledged, so at most one write is open. With
        // 41 acknowledged, 41 and 42 are both right, 40 would be a lost write and 43 one that was
        // never sent.
        EXPECT_LE(value, acknowledged[w] + 1);
    }
}

// A gate that throws fails its own write; the rest of its group is stored and the next
// groups still find a leader, so the server never hangs on one bad write.
TEST(GroupCommit, AGateThatThrowsFailsItsWriteAloneAndNothingHangs) {
    TempDir dir;
    auto server = StartServer(dir, OPEN_RULES);
    ASSERT_TRUE(server);
    auto& db = server->Data();
    constexpr int WRITERS = 16, EACH = 10;
    std::atomic<int> stored{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < WRITERS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i) {
                // Spreads the broken gates over threads and rounds so that good and bad writes can
                // meet in one group. Of the 160 writes 54 are bad and 106 good.
                const bool bad = (t + i) % 3 == 0;
                // Each write has a path of its own, so the check at the end can tell for every
                // single one whether it was stored.
                std::vector<dbserver::Write> writes{
                    {{"w", std::to_string(t), std::to_string(i)}, dbserver::Json(1)}};
                dbserver::Database::Gate gate = [bad](const dbserver::Json&,
                                                      std::vector<dbserver::Write>&, std::string&) {
                    // The exception must not leave ApplyIf, since an exception that escapes a
                    // thread ends the whole test program. It has to come back as the outcome
                    // Failed with an error text.
                    if (bad) throw std::runtime_error("a broken check");
                    return dbserver::Database::Verdict::Allow;
                };
                std::string error;
                auto outcome = db.ApplyIf(writes, gate, error);
                if (outcome == dbserver::Database::Outcome::Stored) ++stored;
                if (outcome == dbserver::Database::Outcome::Failed && !error.empty()) ++failed;
            }
        });
    // A writer left waiting for a leader would show here, as a join that never returns.
    for (auto& t : threads) t.join();
    int bad = 0;
    for (int t = 0; t < WRITERS; ++t)
        for (int i = 0; i < EACH; ++i) bad += (t + i) % 3 == 0;
    EXPECT_EQ(failed, bad);
    EXPECT_EQ(stored, WRITERS * EACH - bad);
    // Counts alone could hide a mix-up, such as a good write lost and a bad one stored; this ties
    // each result to its own path.
    for (int t = 0; t < WRITERS; ++t)
        for (int i = 0; i < EACH; ++i)
            EXPECT_EQ(db.Get({"w", std::to_string(t), std::to_string(i)}).is_null(),
                      (t + i) % 3 == 0);
}

TEST(GroupCommit, EachGateSeesTheBatchesBeforeItInTheSameCommit) {
    TempDir dir;
    auto server = StartServer(dir, OPEN_RULES);
    ASSERT_TRUE(server);
    auto& db = server->Data();
    constexpr int WRITERS = 32, EACH = 20;
    std::vector<std::thread> threads;
    std::atomic<int> stored{0};
    for (int t = 0; t < WRITERS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < EACH; ++i) {
                // a counter read and raised inside the gate: a gate that saw a stale tree
                // would lose increments
                std::vector<dbserver::Write> writes{{{"counter"}, nullptr}};
                // The gate gets the writes by reference and may change them: the null put in above
                // is only a placeholder for the value worked out here from the tree it is shown.
                dbserver::Database::Gate gate = [](const dbserver::Json& root,
                                                   std::vector<dbserver::Write>& w, std::string&) {
                    // Find gives a null pointer while there is no counter, so the first gate
                    // writes 1.
                    const dbserver::Json* now = dbserver::Find(root, {"counter"});
                    w[0].value = (now ? now->get<double>() : 0) + 1;
                    return dbserver::Database::Verdict::Allow;
                };
                std::string error;
                if (db.ApplyIf(writes, gate, error) == dbserver::Database::Outcome::Stored)
                    ++stored;
            }
        });
    for (auto& t : threads) t.join();
    // All 640 writes must be stored, and the counter must be 640 as well. If two gates both read
    // 5, both would write 6: the stored count would still be right, but the counter would end too
    // low.
    EXPECT_EQ(stored, WRITERS * EACH);
    EXPECT_EQ(db.Get({"counter"}), dbserver::Json(WRITERS * EACH));
    // and the disk holds what memory shows
    server.reset();
    // The old server is destroyed first, so this one has to build its tree from the files in the
    // directory.
    server = StartServer(dir, OPEN_RULES);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Data().Get({"counter"}), dbserver::Json(WRITERS * EACH));
}

TEST(GroupCommit, WhatADiskRestartReadsBackIsWhatMemoryShowed) {
    // Writes rewrite only the leaves they change: every kind of change must land on disk.
    struct Row {
        const char* method;
        const char* path;
        const char* body;
    };
    // The rows build on each other, so their order matters. The third, for example, removes the
    // last child of y and so leaves y itself with nothing in it. The last replaces all of /r and
    // must clear the old leaves beside c, k0 and k2 among them.
    const std::vector<Row> rows = {
        {"PUT", "/r/a.json", R"({"x":1,"y":{"z":2,"w":3},"v":"s"})"},
        {"PUT", "/r/a.json", R"({"x":1,"y":{"z":4}})"},      // a leaf changed, two gone
        {"PATCH", "/r/a.json", R"({"y/z":null,"n":true})"},  // removed by patch, added
        {"PUT", "/r/a.json", "7"},                           // an object becomes a leaf
        {"PUT", "/r/a/b/c.json", "8"},                       // a leaf becomes an object
        {"PUT", "/r/a/b.json", R"({"c":8,"d":[1,2]})"},
        {"DELETE", "/r/a/b/d/0.json", ""},
        {"PUT", "/r/big.json", R"({"k0":0,"k1":1,"k2":2})"},
        {"PUT", "/r.json", R"({"a":{"b":{"c":9}},"big":{"k1":5}})"},
    };
    TempDir dir;
    auto server = StartServer(dir, OPEN_RULES);
    ASSERT_TRUE(server);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        // Made anew for each row, because the server is replaced at the end of the row and may
        // come back on another port.
        httplib::Client client("127.0.0.1", server->Port());
        ASSERT_EQ(Call(client, row.method, row.path, row.body).status, 200);
        // Copied before the reset, since the tree it comes from goes away with the server.
        dbserver::Json shown = server->Data().Get({});
        server.reset();
        server = StartServer(dir, OPEN_RULES);
        ASSERT_TRUE(server);
        EXPECT_EQ(server->Data().Get({}), shown);
    }
}

// ---- event streams ----

struct Event {
    // Empty when no event came in time or the stream has ended; the loops in the tests rely on
    // this to stop.
    std::string type;
    json data;
};

// A stream read over its own connection (HTTP/1.0: no chunks, the end is the close).
class StreamReader {
  public:
    // Anything in extra must be whole header lines, each with its line break, because the blank
    // line that ends the head is added right after it. The constructor returns once the head has
    // come, or after 5 seconds.
    StreamReader(int port, const std::string& path, const std::string& extra = "") : raw_(port) {
        raw_.Send("GET " + path + " HTTP/1.0\r\nAccept: text/event-stream\r\n" + extra + "\r\n");
        raw_.Read(5000, "\r\n\r\n");
    }
    int Status() const { return raw_.Status(); }
    std::string Head() {
        std::string all = raw_.Read(0);
        // Without a blank line find gives npos, and the whole text received so far is returned.
        return all.substr(0, all.find("\r\n\r\n"));
    }
    std::string Body() const { return raw_.Body(); }
    // The next event, or type "" when none came within timeoutMs.
    Event Next(int timeoutMs = 5000) {
        auto start = Clock::now();
        // The buffer is searched before the clock or the connection is looked at, so events that
        // have already arrived are still handed out one by one after the server has closed.
        for (;;) {
            std::string body = raw_.Body();
            size_t end = body.find("\n\n", used_);
            if (end != std::string::npos) {
                std::string text = body.substr(used_, end - used_);
                used_ = end + 2;
                Event e;
                size_t data = text.find("\ndata: ");
                // Both marks are 7 characters long. In "event: put\ndata: 1" the second is found
                // at 10, so the type is the 3 characters from 7 and the data starts at 17.
                if (text.rfind("event: ", 0) == 0 && data != std::string::npos) {
                    e.type = text.substr(7, data - 7);
                    // With false as the last argument a text that is no JSON gives a discarded
                    // value instead of an exception.
                    e.data = json::parse(text.substr(data + 7), nullptr, false);
                }
                return e;
            }
            long long left = timeoutMs - MsSince(start);
            if (left <= 0 || raw_.Closed()) return {};
            // Waits in slices of at most 100 ms. The last argument turns used_, a position in the
            // body, into one in everything received: with 120 bytes in all, 80 of them body, and
            // 30 used, the search starts at 70. Starting at 0 would find the end of the head or of
            // an old event again.
            raw_.Read(static_cast<int>(std::min<long long>(left, 100)), "\n\n",
                      raw_.Read(0).size() - body.size() + used_);
        }
    }
    // True when the server ends the stream within timeoutMs.
    bool EndsWithin(int timeoutMs) {
        // No end mark is given, so this reads on until the close or the time-out. What it takes in
        // stays in the buffer for Next().
        raw_.Read(timeoutMs);
        return raw_.Closed();
    }

  private:
    RawConnection raw_;
    // Where the first event not yet handed out starts in the body; it moves past the blank line
    // after each event.
    size_t used_ = 0;
};

constexpr const char* STREAM_RULES = R"({"rules": {
  ".write": true,
  "Leaderboard": {".read": true, ".indexOn": ["Score"]},
  "Private": {"$uid": {".read": "auth != null && auth.uid == $uid"}}
}})";

class Streams : public ServerTest {
  protected:
    void SetUp() override {
        dbserver::ServerOptions options;
        // Short, so that a quiet stream shows a keep-alive soon. The price is that one may come
        // between any two events, so tests waiting for a change have to skip them.
        options.stream.keepAlive = std::chrono::milliseconds(150);
        // a credential the test can turn: "ann" verifies as whoever `who` names, or not at all
        options.router.verifyToken = [this](std::string_view token) -> std::optional<std::string> {
            // The server checks tokens on its own threads while the test changes the name, so both
            // sides take the lock.
            std::lock_guard lock(whoMutex);
            if (token != "ann" || who.empty()) return std::nullopt;
            return who;
        };
        Start(STREAM_RULES, options);
    }
    void BecomeWho(std::string name) {
        std::lock_guard lock(whoMutex);
        who = std::move(name);
    }
    std::mutex whoMutex;
    std::string who = "ann";
};

TEST_F(Streams, StartWithTheValueThenFollowEveryCommittedWrite) {
    ASSERT_EQ(Call(*client, "PUT", "/Leaderboard/p1.json", R"({"Score":10})").status, 200);
    StreamReader s(server->Port(), "/Leaderboard.json");
    EXPECT_EQ(s.Status(), 200);
    EXPECT_NE(s.Head().find("Content-Type: text/event-stream"), std::string::npos);
    Event first = s.Next();
    EXPECT_EQ(first.type, "put");
    EXPECT_EQ(first.data, json::parse(R"({"path":"/","data":{"p1":{"Score":10}}})"));

    struct Row {
        const char* method;
        const char* path;
        const char* body;
        const char* type;
        const char* data;  // the event's data, as JSON
    };
    // Paths and keys are told from the stream's own place. The patch at the root arrives with
    // "p3/Score" only: the prefix Leaderboard is cut off and "elsewhere" is left out. The put at
    // the root arrives as a new value for the whole stream.
    const std::vector<Row> rows = {
        {"PUT", "/Leaderboard/p2.json", R"({"Score":20})", "put",
         R"({"path":"/p2","data":{"Score":20}})"},
        {"PATCH", "/Leaderboard/p2.json", R"({"Score":25,"Name":"Bo"})", "patch",
         R"({"path":"/p2","data":{"Score":25,"Name":"Bo"}})"},
        {"PATCH", "/.json", R"({"Leaderboard/p3/Score":5,"elsewhere":1})", "patch",
         R"({"path":"/","data":{"p3/Score":5}})"},
        {"DELETE", "/Leaderboard/p1.json", "", "put", R"({"path":"/p1","data":null})"},
        {"PUT", "/.json", R"({"Leaderboard":{"p9":{"Score":9}}})", "put",
         R"({"path":"/","data":{"p9":{"Score":9}}})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        ASSERT_EQ(Call(*client, row.method, row.path, row.body).status, 200);
        Event e = s.Next();
        while (e.type == "keep-alive") e = s.Next();
        EXPECT_EQ(e.type, row.type);
        EXPECT_EQ(e.data, json::parse(row.data));
    }
    ASSERT_EQ(Call(*client, "PUT", "/elsewhere.json", "2").status, 200);  // not under it
    // One second covers several keep-alive periods of 150 ms, and the first thing to arrive must
    // be one of them. A put here would mean that the write elsewhere had leaked into the stream.
    Event idle = s.Next(1000);
    EXPECT_EQ(idle.type, "keep-alive");
    EXPECT_TRUE(idle.data.is_null());
}

TEST_F(Streams, AQueryStreamSendsItsWholeWindowOnEachChange) {
    for (int i = 1; i <= 3; ++i)
        Call(*client, "PUT", "/Leaderboard/p" + std::to_string(i) + ".json",
             "{\"Score\":" + std::to_string(i * 10) + "}");
    // With the scores 10, 20 and 30 the last two are p2 and p3.
    StreamReader s(server->Port(), "/Leaderboard.json?orderBy=%22Score%22&limitToLast=2");
    EXPECT_EQ(s.Next().data,
              json::parse(R"({"path":"/","data":{"p2":{"Score":20},"p3":{"Score":30}}})"));
    // The order becomes 20, 30, 99, so p1 enters the window and p2 drops out. No event names p2 as
    // removed: the client learns it from the new window, which replaces the old one at "/".
    ASSERT_EQ(Call(*client, "PUT", "/Leaderboard/p1/Score.json", "99").status, 200);
    Event e = s.Next();
    while (e.type == "keep-alive") e = s.Next();
    EXPECT_EQ(e.type, "put");
    EXPECT_EQ(e.data, json::parse(R"({"path":"/","data":{"p1":{"Score":99},"p3":{"Score":30}}})"));
}

TEST_F(Streams, RefusedStreamsAnswerOnceAndLostRightsEndThem) {
    struct Row {
        const char* path;
        int status;
        const char* error;
    };
    const std::vector<Row> refused = {
        {"/Private/ann.json", 401, msg::PERMISSION_DENIED},
        {"/Private/ann.json?auth=forged", 401, msg::BAD_AUTH},
        {"/Leaderboard.json?print=pretty", 400, msg::STREAM_OPTION},
        {"/Leaderboard.json?shallow=true", 400, msg::STREAM_OPTION},
        {"/Leaderboard.json?format=export", 400, msg::STREAM_OPTION},
        {"/Leaderboard.json?orderBy=%22Name%22", 400, nullptr},  // no index
        {"/Leaderboard", 400, msg::NO_JSON_SUFFIX},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.path);
        StreamReader s(server->Port(), row.path);
        EXPECT_EQ(s.Status(), row.status);
        // A refusal is an ordinary answer followed by the close; a stream left open here would
        // still be sending keep-alives.
        EXPECT_TRUE(s.EndsWithin(2000));
        if (row.error) {
            EXPECT_EQ(s.Body(), ErrorText(row.error));
        }
    }

    StreamReader cancelled(server->Port(), "/Private/ann.json?auth=ann");
    EXPECT_EQ(cancelled.Status(), 200);
    EXPECT_EQ(cancelled.Next().type, "put");
    // The token adds no right here, but the stream was opened with it, so it still depends on the
    // token staying valid.
    StreamReader revoked(server->Port(), "/Leaderboard.json?auth=ann");  // open to all
    EXPECT_EQ(revoked.Next().type, "put");

    BecomeWho("bob");  // the token now names someone the rules keep out
    // The root rule lets anyone write, so this needs no token. It changes the watched node, and
    // the reader who has lost the right must get the cancel in place of the new value.
    ASSERT_EQ(Call(*client, "PUT", "/Private/ann/x.json", "1").status, 200);
    Event e = cancelled.Next();
    while (e.type == "keep-alive") e = cancelled.Next();
    EXPECT_EQ(e.type, "cancel");
    EXPECT_TRUE(e.data.is_null());
    EXPECT_TRUE(cancelled.EndsWithin(2000));

    // No write follows, so the stream has to find out without a change to send.
    BecomeWho("");  // the token no longer verifies at all
    // If the stream ended without the expected event, Next() would return an empty type and the
    // loop would stop, so the check below fails and nothing hangs.
    Event r = revoked.Next();
    while (r.type == "keep-alive" || r.type == "put") r = revoked.Next();
    EXPECT_EQ(r.type, "auth_revoked");
    EXPECT_TRUE(r.data.is_string());
    EXPECT_TRUE(revoked.EndsWithin(2000));
}

TEST_F(Streams, StoppingTheServerEndsEveryStream) {
    std::vector<std::unique_ptr<StreamReader>> open;
    for (int i = 0; i < 20; ++i)
        open.push_back(std::make_unique<StreamReader>(server->Port(), "/Leaderboard.json"));
    // Reading the first event from each one makes sure that all 20 streams are running before the
    // stop.
    for (auto& s : open) EXPECT_EQ(s->Next().type, "put");
    auto start = Clock::now();
    server->Stop();
    EXPECT_LT(MsSince(start), 3000);
    for (auto& s : open) EXPECT_TRUE(s->EndsWithin(2000));
}

TEST(SlowStreams, AReaderThatFallsBehindIsDroppedAndHoldsUpNoWriter) {
    TempDir dir;
    dbserver::ServerOptions options;
    // Smaller than a single event below, which carries 512 KiB, so the queue cannot hold even one
    // of them whole within its limit.
    options.stream.queueBytes = 256 * 1024;
    auto server = StartServer(dir, OPEN_RULES, options);
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->Port());
    StreamReader stalled(server->Port(), "/big.json");  // never reads while the writes go on
    const std::string value = "\"" + std::string(512 * 1024, 'v') + "\"";
    // 30 MB of events, more than the socket buffers hold: a writer held up by the stalled
    // reader would never finish
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(Call(client, "PUT", "/big/" + std::to_string(i) + ".json", value).status, 200);
    EXPECT_TRUE(stalled.EndsWithin(10000));  // what was sent arrives, then the end
    // An uncut stream would bring 61 events, the starting value and 60 writes. Fewer show that it
    // was dropped; an event broken off in the middle has no blank line after it and is not
    // counted.
    size_t events = 0;
    while (!stalled.Next(100).type.empty()) ++events;
    EXPECT_LT(events, 61u);
}

TEST(StreamEvents, ChangesSeenFromTheStreamsPlace) {
    using dbserver::Database;
    struct Row {
        const char* what;
        dbserver::Path stream;
        // The writes, then the place of a patch. An empty second part means a plain write, while
        // an empty Path means a patch at the root, so the two must not be mixed up.
        Database::Change change;
        std::vector<std::string> events;
    };
    // The events are compared as text, so the expected data has to be spelled exactly as the
    // server writes it, with "data" before "path".
    auto put = [](const char* data) { return dbserver::EventText("put", data); };
    auto patch = [](const char* data) { return dbserver::EventText("patch", data); };
    // A write above the stream is cut down to the stream's part, and becomes null when it has
    // none: putting {"x":1} at a removes a/b. A patch that sets the stream's own node turns into a
    // put, because the whole value is replaced and there are no children to merge.
    const std::vector<Row> rows = {
        {"below", {"a"}, {{{{"a", "b"}, 1}}, {}}, {put(R"({"data":1,"path":"/b"})")}},
        {"at", {"a"}, {{{{"a"}, 1}}, {}}, {put(R"({"data":1,"path":"/"})")}},
        {"above, part of it",
         {"a", "b"},
         {{{{"a"}, {{"b", {{"c", 2}}}}}}, {}},
         {put(R"({"data":{"c":2},"path":"/"})")}},
        {"above, none of it",
         {"a", "b"},
         {{{{"a"}, {{"x", 1}}}}, {}},
         {put(R"({"data":null,"path":"/"})")}},
        {"beside", {"a"}, {{{{"b"}, 1}}, {}}, {}},
        {"patch below",
         {"a"},
         {{{{"a", "b", "c"}, 1}, {{"a", "b", "d"}, 2}}, dbserver::Path{"a", "b"}},
         {patch(R"({"data":{"c":1,"d":2},"path":"/b"})")}},
        {"patch above",
         {"a"},
         {{{{"a", "c"}, 1}, {{"z"}, 2}}, dbserver::Path{}},
         {patch(R"({"data":{"c":1},"path":"/"})")}},
        {"patch above, the stream's own node",
         {"a"},
         {{{{"a"}, 3}, {{"z"}, 2}}, dbserver::Path{}},
         {put(R"({"data":3,"path":"/"})")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(dbserver::ChangeEvents(row.stream, row.change), row.events);
    }
}

}  // namespace
