// Many clients at once: every write lands once, readers never see a half-written write.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DbTestSupport.h"

using namespace dbtest;
using nlohmann::json;

// Sixteen threads, each with its own client, run 25 rounds of PUT, POST and sorted GET, so reads
// overlap with writes from other threads. When they are done, the totals must show 16 * 25 = 400
// records and as many pushed entries.
TEST(Concurrency, ManyClientsWriteAndReadAtOnce) {
    TempDir dir;
    auto server = StartServer(dir, R"({"rules":{".read":true,".write":true,
        "Leaderboard":{".indexOn":["Score","FbId"]}}})");
    ASSERT_TRUE(server);
    constexpr int CLIENTS = 16, WRITES = 25;
    std::atomic<int> failures{0}, tornReads{0};
    // One list per thread, sized before the threads start, so each thread appends to its own
    // element without a lock.
    std::vector<std::vector<std::string>> pushed(CLIENTS);
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", server->Port());
            for (int i = 0; i < WRITES; ++i) {
                // Ids stay distinct as long as WRITES is at most 1000: client 3 in round 7 writes
                // 3007, client 4 starts at 4000.
                std::string id = std::to_string(t * 1000 + i);
                // Both halves of a record change in one write; a reader must see them agree.
                std::string record = "{\"FbId\":\"" + id + "\",\"Score\":" + std::to_string(i) +
                                     ",\"Twin\":" + std::to_string(i) + "}";
                Answer put = Call(client, "PUT", "/Leaderboard/" + id + ".json", record);
                if (put.status != 200) {
                    ++failures;
                    ADD_FAILURE() << "PUT " << id << ": " << put.status << " " << put.body;
                }
                Answer post = Call(client, "POST", "/log.json", std::to_string(t));
                if (post.status != 200)
                    ++failures;
                else
                    pushed[t].push_back(json::parse(post.body).at("name"));
                Answer top =
                    Call(client, "GET", "/Leaderboard.json?orderBy=%22Score%22&limitToLast=50");
                // Parsing without exceptions gives a discarded value on bad text, which is no
                // object and counts as a failure; an exception leaving a thread would end the
                // whole process.
                json j = json::parse(top.body, nullptr, false);
                if (top.status != 200 || !j.is_object()) {
                    ++failures;
                    continue;
                }
                // The defaults differ on purpose: a record lacking both fields compares -1 with -2
                // and counts as torn.
                for (auto& [key, rec] : j.items())
                    if (rec.value("Score", -1) != rec.value("Twin", -2)) ++tornReads;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(tornReads.load(), 0);

    httplib::Client client("127.0.0.1", server->Port());
    json all = json::parse(Call(client, "GET", "/Leaderboard.json").body);
    EXPECT_EQ(all.size(), static_cast<size_t>(CLIENTS * WRITES));
    json log = json::parse(Call(client, "GET", "/log.json").body);
    EXPECT_EQ(log.size(), static_cast<size_t>(CLIENTS * WRITES)) << "push ids never collide";
    // A client posts again only after its last answer came, so its push ids must sort in the order
    // they were handed out.
    for (int t = 0; t < CLIENTS; ++t)
        EXPECT_TRUE(std::is_sorted(pushed[t].begin(), pushed[t].end())) << "client " << t;
    // Each client's last round writes Score 24, which makes exactly 16 records with the highest
    // score, so the top 16 must all hold it.
    json top = json::parse(
        Call(client, "GET", "/Leaderboard.json?orderBy=%22Score%22&limitToLast=16").body);
    ASSERT_EQ(top.size(), 16u);
    for (auto& [key, rec] : top.items()) EXPECT_EQ(rec["Score"], WRITES - 1) << key;
}

TEST(Concurrency, ABurstOfNewConnectionsIsAllAnswered) {
    TempDir dir;
    auto server = StartServer(dir, R"({"rules":{".read":true}})");
    ASSERT_TRUE(server);
    constexpr int CLIENTS = 100;
    std::atomic<int> ready{0}, answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < CLIENTS; ++t) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", server->Port());
            // Each thread counts itself in and spins until all 100 have; httplib connects on the
            // first request, not on construction, so the connections open together.
            ++ready;
            while (ready.load() < CLIENTS) std::this_thread::yield();  // all connect at once
            if (Call(client, "GET", "/x.json").status == 200) ++answered;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(answered.load(), CLIENTS);
}
