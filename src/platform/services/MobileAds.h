// Desktop stand-in for the mobile ads network: initialisation, ad requests and its one rewarded-video
// object, which loads in a short real-time moment and plays a VideoOverlay.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace engine {

class Engine;

// What to load: the devices that must get test adverts.
class AdRequest {
public:
    static constexpr const char* TEST_DEVICE_SIMULATOR = "SIMULATOR";
    class Builder {
    public:
        Builder& AddTestDevice(std::string deviceId);
        AdRequest Build() const { return AdRequest(devices); }

    private:
        std::vector<std::string> devices;
    };
    const std::vector<std::string>& TestDevices() const { return testDevices; }
    // The desktop counts as the simulator.
    bool IsTestRequest() const;

private:
    explicit AdRequest(std::vector<std::string> devices) : testDevices(std::move(devices)) {}
    std::vector<std::string> testDevices;
};

// An event of the network. One handler per subscriber: subscribing again replaces it, and a
// subscriber's handler is dropped once that component is gone.
class AdEvent {
public:
    void Subscribe(ComponentId subscriber, std::function<void()> handler);
    void Unsubscribe(ComponentId subscriber);
    void Fire(const Engine& engine);
    std::size_t Count() const { return handlers.size(); }

private:
    std::vector<std::pair<ComponentId, std::function<void()>>> handlers;
};

class RewardBasedVideoAd {
public:
    static constexpr double LOAD_SECONDS = 0.5;  // real seconds from LoadAd to a loaded video

    explicit RewardBasedVideoAd(Engine& engine) : engine(engine) {}
    // A video is loaded once the load's moment has passed and the fill switch allowed it.
    bool IsLoaded();
    // Keeps a video already loaded; otherwise starts a new load, replacing one under way.
    void LoadAd(const AdRequest& request, std::string_view adUnitId);
    // Plays the loaded video; does nothing (and logs) when none is loaded or one is playing.
    void Show();
    bool IsShowing() const;

    AdEvent OnAdRewarded;            // the countdown ended
    AdEvent OnAdClosed;              // the overlay went, watched or not
    AdEvent OnAdLeavingApplication;  // the player followed the advert's call to action

private:
    Engine& engine;
    bool loaded = false;
    bool loading = false;
    bool loadFills = false;
    bool testAd = false;
    double loadDoneAt = 0;
    ObjectId overlay = 0;
};

class MobileAds {
public:
    explicit MobileAds(Engine& engine) : engine(engine), video(engine) {}
    // Completes on the next frame.
    void Initialize(std::function<void()> onComplete);
    bool IsInitialized() const { return initialized; }
    RewardBasedVideoAd& RewardBasedVideo() { return video; }

private:
    Engine& engine;
    RewardBasedVideoAd video;
    bool initialized = false;
};

}  // namespace engine
