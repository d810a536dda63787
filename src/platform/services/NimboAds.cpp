/*
 * Gates each video behind a game id accepted by Initialize, plays it as an overlay and turns the
 * way it closes into a ShowResult. Show asks IsReady first, and IsReady asks IsShowing, so one
 * video plays at a time. A placement id only has to be non-empty; it does not choose what is
 * played.
 */
#include "platform/services/NimboAds.h"

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"
#include "platform/services/VideoOverlay.h"

namespace engine {

void NimboAds::Initialize(std::string_view id, bool test) {
    if (id.empty()) {
        Log::Error("Video network: Initialize needs a game id");
        return;
    }
    gameId = id;
    testMode = test;
    initialized = true;
}

bool NimboAds::IsReady(std::string_view placementId) const {
    return initialized && !placementId.empty() && !IsShowing() && VideoStandInSettings::Ready(engine);
}

// The id is not cleared when a video closes: an overlay object that is gone resolves to null,
// which ends the showing state.
bool NimboAds::IsShowing() const { return overlay != 0 && engine.Resolve(overlay) != nullptr; }

void NimboAds::Show(std::string_view placementId, std::function<void(ShowResult)> onResult) {
    // A second Show during a video fails here and leaves the first one and its callback alone.
    if (!IsReady(placementId) || VideoStandInSettings::ShowFails(engine)) {
        Log::Info("Video network: placement \"" + std::string(placementId) + "\" failed to show");
        // Later, as the network would: the caller never hears back inside its own call.
        engine.Post([onResult = std::move(onResult)] {
            if (onResult) onResult(ShowResult::Failed);
        });
        return;
    }
    VideoOverlay::Options o;
    o.seconds = VideoStandInSettings::Seconds(engine);
    o.testMode = testMode;
    o.onClosed = [onResult = std::move(onResult)](bool watched) {
        if (onResult) onResult(watched ? ShowResult::Finished : ShowResult::Skipped);
    };
    overlay = VideoOverlay::Show(engine, std::move(o)).gameObject().Id();
}

}  // namespace engine
