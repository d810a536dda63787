/*
 * Turns progress into an eased value; progress at or beyond either end returns exactly 0 or 1, so
 * rounding in a curve cannot leave it short.
 */
#include "platform/engine/Easing.h"

#include <cmath>

namespace engine {

float Evaluate(Ease ease, float t) {
    constexpr float HALF_PI = 1.57079632679f;
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1 - std::cos(t * HALF_PI);
        case Ease::OutSine: return std::sin(t * HALF_PI);
        case Ease::InOutSine: return -(std::cos(2 * HALF_PI * t) - 1) / 2;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::OutBack: {
            constexpr float C1 = 1.70158f, C3 = C1 + 1;
            const float u = t - 1;
            // Overshoots before settling: at t = 0.5, u is -0.5 and the result is 1 - 0.338 +
            // 0.425, about 1.088.
            return 1 + C3 * u * u * u + C1 * u * u;
        }
    }
    return t;
}

}  // namespace engine
