/*
 * Plays the part of a rewarded-video network with a timer and an overlay. LoadAd sets a finishing
 * time, IsLoaded notices when it has passed, and Show spends the loaded video on a VideoOverlay
 * whose callbacks fire the AdEvents.
 */
#include "platform/services/MobileAds.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/VideoOverlay.h"

namespace engine {

AdRequest::Builder& AdRequest::Builder::AddTestDevice(std::string deviceId) {
    devices.push_back(std::move(deviceId));
    return *this;
}

bool AdRequest::IsTestRequest() const {
    return std::find(testDevices.begin(), testDevices.end(), TEST_DEVICE_SIMULATOR) != testDevices.end();
}

void AdEvent::Subscribe(ComponentId subscriber, std::function<void()> handler) {
    Unsubscribe(subscriber);
    handlers.emplace_back(subscriber, std::move(handler));
}

void AdEvent::Unsubscribe(ComponentId subscriber) {
    std::erase_if(handlers, [subscriber](const auto& h) { return h.first == subscriber; });
}

void AdEvent::Fire(const Engine& engine) {
    std::erase_if(handlers, [&engine](const auto& h) { return engine.ResolveComponent(h.first) == nullptr; });
    // A copy: a handler may subscribe or unsubscribe.
    const auto now = handlers;
    // Looked up again before each call, since an earlier handler may have destroyed this
    // subscriber. One unsubscribed during the round is still called from the copy.
    for (const auto& [subscriber, handler] : now)
        if (engine.ResolveComponent(subscriber) && handler) handler();
}

bool RewardBasedVideoAd::IsLoaded() {
    // Nothing else completes a load. Begun at 10.0, it is ready for the first call from 10.5 on;
    // without a fill the answer stays false until another LoadAd.
    if (loading && engine.Time().RealTime() >= loadDoneAt) {
        loading = false;
        loaded = loadFills;
        if (!loaded) Log::Info("Rewarded video: no fill");
    }
    return loaded;
}

void RewardBasedVideoAd::LoadAd(const AdRequest& request, std::string_view adUnitId) {
    if (IsLoaded()) return;
    if (adUnitId.empty()) {
        Log::Error("Rewarded video: LoadAd needs an ad unit id");
        return;
    }
    loading = true;
    // The fill is settled now, not when the load ends.
    loadFills = VideoStandInSettings::Fill(engine);
    testAd = request.IsTestRequest();
    loadDoneAt = engine.Time().RealTime() + LOAD_SECONDS;
}

// The id is kept after the overlay goes, so it must still resolve to count.
bool RewardBasedVideoAd::IsShowing() const { return overlay != 0 && engine.Resolve(overlay) != nullptr; }

void RewardBasedVideoAd::Show() {
    if (IsShowing() || !IsLoaded()) {
        Log::Info("Rewarded video: nothing to show");
        return;
    }
    // One load pays for one showing; the next needs a new LoadAd.
    loaded = false;
    VideoOverlay::Options o;
    o.seconds = VideoStandInSettings::Seconds(engine);
    o.testMode = testAd;
    o.onWatched = [this] { OnAdRewarded.Fire(engine); };
    o.onAction = [this] { OnAdLeavingApplication.Fire(engine); };
    o.onClosed = [this](bool) { OnAdClosed.Fire(engine); };
    overlay = VideoOverlay::Show(engine, std::move(o)).gameObject().Id();
}

void MobileAds::Initialize(std::function<void()> onComplete) {
    engine.Post([this, onComplete = std::move(onComplete)] {
        // Set first, so onComplete already sees IsInitialized as true.
        initialized = true;
        if (onComplete) onComplete();
    });
}

}  // namespace engine
