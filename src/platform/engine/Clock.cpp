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

}  // namespace engine
