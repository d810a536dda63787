/*
 * Computes the timing, scale and shake of a clear from its progress alone, with distances to the
 * placed piece setting when each cell starts.
 */
#include "board/ClearMotion.h"

#include <algorithm>
#include <cmath>

namespace ClearMotion {
namespace {
float Distance(int x, int y, const std::vector<std::array<int, 2>>& placed) {
    float best = 0;
    // Lets the first distance replace the initial 0; with no placed cells the result stays 0.
    bool any = false;
    for (const auto& [px, py] : placed) {
        const float d = std::hypot(static_cast<float>(x - px), static_cast<float>(y - py));
        if (!any || d < best) best = d;
        any = true;
    }
    return best;
}
}  // namespace

float Farthest(const std::vector<std::array<int, 2>>& cells, const std::vector<std::array<int, 2>>& placed) {
    // Starting at 1 keeps the division in StartOf away from zero.
    float far = 1;
    for (const auto& [x, y] : cells) far = std::max(far, Distance(x, y, placed));
    return far;
}

float StartOf(int x, int y, const std::vector<std::array<int, 2>>& placed, float farthest) {
    if (farthest <= 0) return 0;
    return STAGGER * std::clamp(Distance(x, y, placed) / farthest, 0.0f, 1.0f);
}

float ScaleAt(float p, float start) {
    // The latest start, 0.35, gives q = 0.65 / 0.65 = 1 at p = 1, so the last cell is gone exactly
    // at the end.
    const float q = std::clamp((p - start) / (1 - STAGGER), 0.0f, 1.0f);
    // A quick swell, then a shrink that gathers speed to nothing.
    if (q < SWELL) return 1 + SWELL_SIZE * std::sin(q / SWELL * 1.5707963f);
    if (q >= 1) return 0;
    return (1 + SWELL_SIZE) * std::cos((q - SWELL) / (1 - SWELL) * 1.5707963f);
}

bool Flashing(float p, float start) { return p < start + SWELL * (1 - STAGGER) * 1.5f; }

engine::Vec2 ShakeAt(float p, int lines) {
    if (lines < SHAKE_FROM || p <= 0 || p >= 0.5f) return {0, 0};
    // 4 lines give 0.04; 8 or more give 0.12.
    const float amplitude = 0.02f * static_cast<float>(std::min(lines, 8) - SHAKE_FROM + 2);  // 4 to 12 px
    const float fade = (1 - p / 0.5f) * (1 - p / 0.5f);
    const float w = 2 * 3.14159265f * p * 9;
    return {amplitude * fade * std::sin(w), amplitude * 0.6f * fade * std::cos(w * 1.3f)};
}

}  // namespace ClearMotion
