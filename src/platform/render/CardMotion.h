// The one way every card comes onto the screen and leaves it: it grows from nothing with a small
// overshoot, and shrinks back along an eased curve. Only the length differs from card to card. A
// new motion of a card replaces the one it has running, so an entrance and an exit never fight.
#pragma once

#include "platform/engine/Tween.h"

namespace engine {
class Engine;
class GameObject;
}  // namespace engine

namespace cardmotion {

inline constexpr double SECONDS = 0.25;  // a card with no length of its own

// The card's scale at `t` seconds into an entrance of `seconds`.
float EnterScale(double t, double seconds = SECONDS);
// The card's scale at `t` seconds into an exit of `seconds`.
float LeaveScale(double t, double seconds = SECONDS);
// Sets the card to scale 0 and tweens it in; the tween is returned for a callback or a clock.
engine::Tween& Enter(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner = {},
                     double seconds = SECONDS);
// Sets the card to full size and tweens it out to 0; the caller hides it in the callback.
engine::Tween& Leave(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner = {},
                     double seconds = SECONDS);
// Whether the card is on its way out: its exit still runs.
bool Leaving(const engine::GameObject& card);

}  // namespace cardmotion
