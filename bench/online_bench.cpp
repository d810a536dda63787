// What the HTTP service costs a frame: its poll with nothing in flight, and with 20 requests held
// open by a local peer.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <thread>

#include "platform/services/Http.h"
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

}  // namespace

BENCHMARK_MAIN();
