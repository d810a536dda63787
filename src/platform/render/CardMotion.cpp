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

// The card's running motion, kept on the card itself.
class Motion : public engine::Component {
  public:
    engine::TweenId tween = 0;
    bool leaving = false;
    bool Leaving() const { return leaving && engine().Tweens().Running(tween); }
};

Motion& Replace(engine::Engine& e, engine::GameObject& card) {
    Motion* m = card.GetComponent<Motion>();
    if (!m) m = &card.AddComponent<Motion>();
    e.Tweens().Kill(m->tween);
    return *m;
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
    Motion& m = Replace(e, card);
    m.leaving = false;
    card.SetLocalScale({0, 0, 1});
    engine::Tween& t = e.Tweens().Scale(card, {1, 1, 1}, seconds, owner).SetEase(IN);
    m.tween = t.Id();
    return t;
}

engine::Tween& Leave(engine::Engine& e, engine::GameObject& card, engine::TweenOwner owner,
                     double seconds) {
    Motion& m = Replace(e, card);
    m.leaving = true;
    card.SetLocalScale({1, 1, 1});
    engine::Tween& t = e.Tweens().Scale(card, {0, 0, 1}, seconds, owner).SetEase(OUT);
    m.tween = t.Id();
    return t;
}

bool Leaving(const engine::GameObject& card) {
    const Motion* m = card.GetComponent<Motion>();
    return m && m->Leaving();
}

}  // namespace cardmotion
