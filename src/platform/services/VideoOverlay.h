// The full-screen video that the desktop stand-ins of the video networks play: a short animated
// advert of our own over a touch-blocking backdrop, a countdown in real seconds and a close button.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/GameObject.h"

namespace engine {

class Engine;

// Testers' switches of the stand-ins, read from the settings store each time they matter.
struct VideoStandInSettings {
    static constexpr const char* FILL = "video_stand_in_fill";              // 0: no video ever loads
    static constexpr const char* READY = "video_stand_in_ready";            // 0: second network not ready
    static constexpr const char* SHOW_FAILS = "video_stand_in_show_fails";  // 1: second network fails
    static constexpr const char* SECONDS = "video_stand_in_seconds";        // length of a video
    static bool Fill(const Engine& engine);
    static bool Ready(const Engine& engine);
    static bool ShowFails(const Engine& engine);
    static int Seconds(const Engine& engine);  // clamped to 1..60
};

class VideoOverlay : public Component {
public:
    static constexpr int SORT_ORDER = 950;            // above the game, below the message dialog
    static constexpr double AUTO_CLOSE_SECONDS = 2.0;  // real seconds after the end of the video
    static constexpr const char* ROOT_NAME = "VideoOverlay";
    static constexpr const char* CLOSE_BUTTON = "VideoCloseButton";

    // What the stand-in advert says; the game sets them in the player's language.
    struct Texts {
        std::string watch = "Watch to the end for your reward";
        std::string thanks = "Thanks for watching!";
        std::string playNow = "Play now";
        std::string test = "Test advert";
        std::string tagline = "Fit the blocks, clear the board!";
    };
    static void SetTexts(Texts texts);
    static const Texts& CurrentTexts();

    struct Options {
        int seconds = 5;
        bool testMode = false;                  // shows a "Test advert" badge
        std::function<void()> onWatched;        // when the countdown reaches its end
        std::function<void()> onAction;         // the advert's call to action was pressed
        std::function<void(bool)> onClosed;     // once, with whether the video was watched
    };

    // Puts the overlay up on its own persistent canvas and starts the countdown.
    static VideoOverlay& Show(Engine& engine, Options options);

    bool Watched() const { return watched; }
    int SecondsLeft() const { return secondsLeft; }
    // Takes the overlay down; what the close button does, at any time.
    void Close();

private:
    void Build();
    void BuildAdvert(GameObject& parent);
    void BuildChrome(GameObject& parent);
    Routine Countdown();

    Options options;
    int secondsLeft = 0;
    bool watched = false;
    bool closed = false;
};

}  // namespace engine
