/*
 * Scales cards in and out with tweens, and offers the same curves as plain functions of time.
 * Enter and Leave both go through Move, which kills the card's previous tween, sets the starting
 * scale and records the new tween's id in a Motion component on the card. Leaving reads that
 * record back.
 */
#include "platform/render/CardMotion.h"

#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"

namespace cardmotion {

namespace {
constexpr engine::Ease IN = engine::Ease::OutBack;
constexpr engine::Ease OUT = engine::Ease::InQuad;

// A length of zero or less counts as finished, which avoids dividing by zero; 0.1 of 0.25 seconds
// gives 0.4.
float Progress(double t, double seconds) {
    return seconds <= 0 ? 1.0f : static_cast<float>(t / seconds);
}

// The card's running motion, kept on the card itself.
class Motion : public engine::Component {
  public:
    engine::TweenId tween = 0;
    bool leaving = false;
    // The flag stays set after an exit ends, so the tween must also still be running.
    bool Leaving() const { return leaving && engine().Tweens().Running(tween); }
};

Motion& Replace(engine::Engine& e, engine::GameObject& card) {
    Motion* m = card.GetComponent<Motion>();
    if (!m) m = &card.AddComponent<Motion>();
    // Needs the old id, so Move stores the new one only afterwards.
    e.Tweens().Kill(m->tween);
    return *m;
}
}  // namespace

float EnterScale(double t, double seconds) {
    return engine::Evaluate(IN, Progress(t, seconds));
}

// Falls from 1 as the curve rises: halfway, the quadratic gives 0.25, so the scale is 0.75.
float LeaveScale(double t, double seconds) {
    return 1 - engine::Evaluate(OUT, Progress(t, seconds));
}

namespace {
// Scales `card` from `from` to `to` along `ease`, replacing any motion it has running.
engine::Tween& Move(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner, double seconds,
                    bool leaving, engine::Vec3 from, engine::Vec3 to, engine::Ease ease) {
    Motion& m = Replace(e, card);
    m.leaving = leaving;
    card.SetLocalScale(from);
    engine::Tween& t = e.Tweens().Scale(card, to, seconds, owner).SetEase(ease);
    m.tween = t.Id();
    return t;
}
}  // namespace

engine::Tween& Enter(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner,
                     double seconds) {
    return Move(e, card, owner, seconds, false, {0, 0, 1}, {1, 1, 1}, IN);
}

engine::Tween& Leave(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner,
                     double seconds) {
    return Move(e, card, owner, seconds, true, {1, 1, 1}, {0, 0, 1}, OUT);
}

bool Leaving(const engine::GameObject& card) {
    const Motion* m = card.GetComponent<Motion>();
    return m && m->Leaving();
}

}  // namespace cardmotion
