/*
 * Owns the services and publishes them to the engine through one table of plain pointers. The
 * constructor fills in those that need no engine; Attach adds the ones that do and hooks the
 * store, HTTP and late files into the frame loop. Detach undoes Attach, and must run while the
 * engine still exists because it removes hooks from it.
 */
#include "platform/services/ServiceSet.h"

#include <limits>

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#if defined(__EMSCRIPTEN__)
#include "platform/services/web/WebLateFiles.h"
#endif

namespace engine {

ServiceSet::ServiceSet(const Options& o) : resources(o.resources), desktop(o.hasDesktop) {
#if defined(__EMSCRIPTEN__)
    if (!o.lateList.empty()) late = std::make_unique<WebLateFiles>(o.lateList);
#endif
    // Null when no late files were set up, in which case Resources looks on disk only.
    resources.SetLateFiles(late.get());
    store.Open(o.dataDir + "/settings.db");
    analytics.Open(o.dataDir + "/analytics.jsonl");
    if (auto json = resources.LoadText("sprites/sheet"))
        sheet.Parse(*json);
    else
        Log::Error("Sprite sheet description sprites/sheet.json is missing from " + resources.Root().string());
    audio.LoadClips(resources.Root(), late.get());
    resources.MapFolder("Flags", o.flagsFolder, true);
    // These point at members of this object, so they hold for its whole life; it cannot be copied.
    services.store = &store;
    services.resources = &resources;
    services.analytics = &analytics;
    services.desktop = &desktop;
    services.sprites = &sheet;
    services.audio = &audio;
    services.http = &http;
    services.pictures = &pictures;
    services.dataDir = o.dataDir;
    services.headless = o.headless;
    services.deviceLanguage = o.deviceLanguage;
}

// After an explicit Detach this finds no engine attached and touches none.
ServiceSet::~ServiceSet() { Detach(); }

void ServiceSet::Attach(Engine& e) {
    dialog = std::make_unique<MessageDialog>(e);
    social = std::make_unique<SocialSdk>(e, &store, &http);
    mobileAds = std::make_unique<MobileAds>(e);
    nimboAds = std::make_unique<NimboAds>(e);
    // The engine-bound entries are filled in before the table is handed to the engine.
    services.dialog = dialog.get();
    services.social = social.get();
    services.mobileAds = mobileAds.get();
    services.nimboAds = nimboAds.get();
    e.SetServices(&services);
    // The clock refers to the engine, which is why Detach replaces it with an empty one.
    analytics.SetClock([&e] { return e.Time().RealTime(); });
    ui = std::make_unique<UiEvents>(e);
    attached = &e;
    // From here Flush leaves the writing to the hook below, so many writes in one frame share one
    // commit.
    store.SetFrameCommits(true);
    commitHook = e.AddFrameEndHook([this] { store.CommitPending(); });
    httpPoll = e.AddFramePoll([this] { http.Poll(); });
    // An answer on its way is polled every frame; a stream that only listens, ten times a second.
    httpWake = e.AddWakeSource([this] {
        // Open streams count among the requests in flight: 3 in flight with 2 streams gives 0.0, 2
        // with 2 gives 0.1, and none gives infinity, which asks for no wake.
        const std::size_t streams = http.Streams();
        return http.InFlight() > streams ? 0.0
               : streams > 0             ? 0.1
                                         : std::numeric_limits<double>::infinity();
    });
    if (late) {
        latePoll = e.AddFramePoll([this] { late->Poll(); });
        lateWake = e.AddWakeSource([this] {
            return late->InFlight() > 0 ? 0.1 : std::numeric_limits<double>::infinity();
        });
        // The files nobody asked for yet come once the start-up scenes are on the screen.
        lateSoon = e.AddFrameEndHook([this, &e, started = false]() mutable {
            // Checked at each frame end until no scene load is pending, then done once. The flag
            // lives in the hook, so another Attach starts afresh.
            if (started || e.SceneLoadPending()) return;
            started = true;
            late->FetchSoon();
        });
    }
}

void ServiceSet::Detach() {
    // What is still in flight would call back into an engine that is going away.
    http.CancelAll();
    // Skipped when nothing is attached, which makes a repeated Detach harmless to the engine.
    if (attached) {
        attached->RemoveFramePoll(httpPoll);
        attached->RemoveWakeSource(httpWake);
        attached->RemoveFrameEndHook(commitHook);
        if (late) {
            attached->RemoveFramePoll(latePoll);
            attached->RemoveWakeSource(lateWake);
            attached->RemoveFrameEndHook(lateSoon);
        }
        attached = nullptr;
        // With the frame-end hook gone, nothing else would write the changes made since the last
        // frame, so they are committed here.
        store.SetFrameCommits(false);
        store.CommitPending();
    }
    // Released in the reverse of the order Attach made them.
    ui.reset();
    nimboAds.reset();
    mobileAds.reset();
    social.reset();
    dialog.reset();
    // The table outlives these objects, so its entries must not keep pointing at them.
    services.dialog = nullptr;
    services.social = nullptr;
    services.mobileAds = nullptr;
    services.nimboAds = nullptr;
    analytics.SetClock({});
}

}  // namespace engine
