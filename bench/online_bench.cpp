// What the HTTP service costs a frame: its poll with nothing in flight, and with 20 requests held
// open by a local peer; and what decoding the largest answer the game takes costs the frame it
// arrives in (the budget is the 16 ms of a frame).
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "online/EventStream.h"
#include "online/FirebaseManager.h"
#include "online/GameFirebaseConfig.h"
#include "platform/services/Http.h"
#include "platform/services/Log.h"
#include "unit/HttpTestPeer.h"

namespace {

void BM_HttpPollIdle(benchmark::State& state) {
    engine::Http http;
    for (auto _ : state) http.Poll();
}
BENCHMARK(BM_HttpPollIdle);

void BM_HttpPollWith20InFlight(benchmark::State& state) {
    HttpTestPeer peer;
    peer.Override("/slow.json", [&](auto&, httplib::Response& res) {
        peer.Hold();
        res.set_content("{}", "application/json");
    });
    engine::Http http;
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        engine::HttpRequest r;
        r.url = peer.Url() + "/slow.json";
        r.totalTimeoutMs = 600000;
        http.Send(r, [&](const engine::HttpResponse&) { ++answered; });
    }
    // Every connection made and waiting before measuring.
    for (int i = 0; i < 2000 && !peer.Stalled(); ++i) {
        http.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 100; ++i) http.Poll();
    for (auto _ : state) http.Poll();
    state.counters["in_flight"] = static_cast<double>(http.InFlight());
    state.counters["answered"] = answered;
    http.CancelAll();
    peer.Release();
}
BENCHMARK(BM_HttpPollWith20InFlight)->Unit(benchmark::kMicrosecond);

using VantroGame::GameFirebaseConfig;

// Shapes of a ranking answer just under its cap, each the worst of its kind.
std::string Answer(int shape) {
    const std::size_t cap = GameFirebaseConfig::RANKING_ANSWER_BYTES;
    std::string out = "{";
    if (shape == 0) {  // fifty real records with the longest names, escaped
        std::string name;
        for (int i = 0; i < 32; ++i) name += "\\ud83d\\ude00";
        for (int i = 0; i < 50; ++i) {
            const std::string id = std::string(60, 'a') + std::to_string(1000 + i);
            out += (i ? "," : "") + ("\"" + id + "\":{\"CountryCode\":\"JP\",\"FbId\":\"" + id +
                                     "\",\"Score\":999999999,\"UserName\":\"" + name + "\"}");
        }
    } else if (shape == 1) {  // one record whose name is as many tiny values as fit
        out += "\"a\":{\"FbId\":\"a\",\"UserName\":[0";
        while (out.size() + 8 < cap) out += ",0";
        out += "]}";
    } else {  // as many one-letter records as fit
        for (int i = 0; out.size() + 40 < cap; ++i)
            out += (i ? "," : "") + ("\"" + std::to_string(i) + "\":{\"Score\":" + std::to_string(i) + "}");
    }
    return out + "}";
}

void BM_DecodeRankingAtTheCap(benchmark::State& state) {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
    const std::string body = Answer(static_cast<int>(state.range(0)));
    if (body.size() > GameFirebaseConfig::RANKING_ANSWER_BYTES) state.SkipWithError("answer over the cap");
    for (auto _ : state) benchmark::DoNotOptimize(GameFirebaseConfig::DecodeAnswer(body));
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_DecodeRankingAtTheCap)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The old cap, for comparison: what a 4 MB answer cost before answers were capped near fifty records.
void BM_DecodeRankingOf4MB(benchmark::State& state) {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
    std::string body = "{";
    for (int i = 0; body.size() < (4u << 20); ++i)
        body += (i ? "," : "") + ("\"" + std::to_string(i) + "\":{\"FbId\":\"" + std::to_string(i) + "\",\"Score\":" +
                                  std::to_string(i) + ",\"UserName\":\"Player\"}");
    body += "}";
    for (auto _ : state) benchmark::DoNotOptimize(GameFirebaseConfig::DecodeAnswer(body));
}
BENCHMARK(BM_DecodeRankingOf4MB)->Unit(benchmark::kMillisecond);

// A record 100,000 levels deep, past the cap's size but handed to the decoder straight: refused early.
void BM_DecodeRefusesDeepNesting(benchmark::State& state) {
    engine::Log::SetSink([](engine::Log::Level, std::string_view) {});
    const std::string body = "{\"a\":{\"UserName\":" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    for (auto _ : state) benchmark::DoNotOptimize(GameFirebaseConfig::DecodeAnswer(body));
}
BENCHMARK(BM_DecodeRefusesDeepNesting)->Unit(benchmark::kMicrosecond);

// The stream's largest event (64 KiB), read in pieces of 16 KiB as they come off the socket.
void BM_EventStreamLargestEvent(benchmark::State& state) {
    const std::string event = "event: put\ndata: {\"path\":\"/\",\"data\":\"" +
                              std::string(VantroGame::FirebaseManager::MAX_EVENT_BYTES - 64, 'x') + "\"}\n\n";
    for (auto _ : state) {
        VantroGame::EventStream stream(VantroGame::FirebaseManager::MAX_EVENT_BYTES);
        int seen = 0;
        for (std::size_t at = 0; at < event.size(); at += 16384)
            stream.Feed(std::string_view(event).substr(at, 16384), [&](const auto&) { return ++seen, true; });
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_EventStreamLargestEvent)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
