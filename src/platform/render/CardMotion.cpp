#include "platform/render/CardMotion.h"

#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"

namespace cardmotion {

namespace {
constexpr engine::Ease IN = engine::Ease::OutBack;
constexpr engine::Ease OUT = engine::Ease::InQuad;

float Progress(double t, double seconds) {
    return seconds <= 0 ? 1.0f : static_cast<float>(t / seconds);
}
}  // namespace

float EnterScale(double t, double seconds) {
    return engine::Evaluate(IN, Progress(t, seconds));
}

float LeaveScale(double t, double seconds) {
    return 1 - engine::Evaluate(OUT, Progress(t, seconds));
}

engine::Tween& Enter(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner,
                     double seconds) {
    card.SetLocalScale({0, 0, 1});
    return e.Tweens().Scale(card, {1, 1, 1}, seconds, owner).SetEase(IN);
}

engine::Tween& Leave(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner,
                     double seconds) {
    card.SetLocalScale({1, 1, 1});
    return e.Tweens().Scale(card, {0, 0, 1}, seconds, owner).SetEase(OUT);
}

}  // namespace cardmotion
