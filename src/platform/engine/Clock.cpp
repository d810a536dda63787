/*
 * Advance opens a frame and sets its deltas; Rest moves only the totals: at scale 0.5, two real
 * seconds add one game second.
 */
#include "platform/engine/Clock.h"

namespace engine {

void Clock::Advance(double realSeconds) {
    if (realSeconds < 0) realSeconds = 0;
    unscaledDelta = realSeconds;
    delta = realSeconds * timeScale;
    realTime += realSeconds;
    gameTime += delta;
    ++frames;
}

void Clock::Rest(double realSeconds) {
    if (realSeconds <= 0) return;
    realTime += realSeconds;
    gameTime += realSeconds * timeScale;
}

}  // namespace engine
