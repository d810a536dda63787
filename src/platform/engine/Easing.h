// Easing curves as pure functions of progress t in [0, 1].
#pragma once

namespace engine {

enum class Ease { Linear, InSine, OutSine, InOutSine, InQuad, OutQuad, OutBack };
constexpr Ease DEFAULT_EASE = Ease::OutQuad;

float Evaluate(Ease ease, float t);

}  // namespace engine
