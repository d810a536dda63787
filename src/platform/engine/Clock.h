// The one clock of the game. The host pushes each frame's real duration in; nothing reads a system clock.
#pragma once

#include <cstdint>

namespace engine {

class Clock {
public:
    // Starts a new frame that lasted `realSeconds` of real time.
    void Advance(double realSeconds);
    // Time that passed between frames while nothing moved: both clocks go on, no frame is counted.
    void Rest(double realSeconds);

    double DeltaTime() const { return delta; }                   // game seconds of this frame
    double UnscaledDeltaTime() const { return unscaledDelta; }   // real seconds of this frame
    double Time() const { return gameTime; }                     // game seconds since start
    double RealTime() const { return realTime; }                 // real seconds since start
    double WallSeconds() const { return realTime; }              // the wall clock that game rules compare
    double TimeScale() const { return timeScale; }
    void SetTimeScale(double scale) { timeScale = scale < 0 ? 0 : scale; }
    std::uint64_t FrameCount() const { return frames; }

private:
    double delta = 0, unscaledDelta = 0, gameTime = 0, realTime = 0, timeScale = 1;
    std::uint64_t frames = 0;
};

}  // namespace engine
