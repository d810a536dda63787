#include "platform/engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"

namespace engine {

Tween& Tween::SetLoops(int count, LoopType type) {
    loops = count;
    loopType = type;
    return *this;
}

bool Tween::Advance(double dt) {
    const double d = Duration();
    elapsed += dt;
    if (d <= 0) {
        if (!Goto(0)) return false;
        if (onComplete) onComplete();
        return false;
    }
    const bool forever = loops < 0;
    const double total = forever ? 0 : d * std::max(loops, 1);
    if (!forever && elapsed >= total) {
        const bool backwards = loopType == LoopType::Yoyo && (std::max(loops, 1) % 2 == 0);
        if (!Goto(backwards ? 0 : d)) return false;
        if (onComplete) onComplete();
        return false;
    }
    const auto loop = static_cast<long long>(elapsed / d);
    double local = elapsed - static_cast<double>(loop) * d;
    if (loop != loopIndex) {
        // Finish the loop that just ended, so the end-of-step callbacks of sequences still fire.
        if (loopType == LoopType::Restart && !Goto(d)) return false;
        loopIndex = loop;
        RestartLoop();
    }
    if (loopType == LoopType::Yoyo && loop % 2 == 1) local = d - local;
    return Goto(local);
}

// --- Tweener ---

Tweener::Tweener(Engine& e, std::uint64_t t, Property p, Vec3 target, int mask, double seconds)
    : engine(e), target(t), property(p), to(target), axisMask(mask), duration(seconds) {}

Vec3 Tweener::Read(GameObject& o) const {
    switch (property) {
        case Property::Position: return o.Position();
        case Property::LocalPosition: return o.LocalPosition();
        case Property::Scale: return o.LocalScale();
        case Property::LocalEuler: return o.LocalEuler();
    }
    return {};
}

void Tweener::Write(GameObject& o, Vec3 v) const {
    switch (property) {
        case Property::Position: o.SetPosition(v); break;
        case Property::LocalPosition: o.SetLocalPosition(v); break;
        case Property::Scale: o.SetLocalScale(v); break;
        case Property::LocalEuler: o.SetLocalEuler(v); break;
    }
}

bool Tweener::Goto(double time) {
    GameObject* o = engine.Resolve(target);
    if (!o) return false;
    if (!from) from = Read(*o);
    const float p = duration <= 0 ? 1.0f : static_cast<float>(std::clamp(time / duration, 0.0, 1.0));
    const float e = Evaluate(ease, p);
    const Vec3 now = Read(*o);
    Vec3 v = Lerp(*from, to, e);
    if (!(axisMask & TweenManager::AXIS_X)) v.x = now.x;
    if (!(axisMask & TweenManager::AXIS_Y)) v.y = now.y;
    if (!(axisMask & TweenManager::AXIS_Z)) v.z = now.z;
    Write(*o, v);
    return true;
}

// --- Sequence ---

Sequence& Sequence::Append(Tween& tween) {
    const double start = Duration();
    steps.push_back({manager.Take(tween), start});
    return *this;
}

double Sequence::Duration() const {
    double d = 0;
    for (const auto& s : steps) d += s.tween->Duration() * std::max(s.tween->loops, 1);
    return d;
}

void Sequence::RestartLoop() {
    for (auto& s : steps) s.completed = false;
}

bool Sequence::Goto(double time) {
    const double total = Duration();
    const double t = total <= 0 ? 0 : Evaluate(ease, static_cast<float>(time / total)) * total;
    for (auto& s : steps) {
        if (t < s.start && !(total <= 0)) break;
        const double stepLength = s.tween->Duration() * std::max(s.tween->loops, 1);
        const double local = std::min(t - s.start, stepLength);
        const double d = s.tween->Duration();
        double within = d <= 0 ? 0 : std::fmod(local, d);
        if (local >= stepLength) within = d;
        if (!s.tween->Goto(within)) return false;
        if (local >= stepLength && !s.completed) {
            s.completed = true;
            if (s.tween->onComplete) s.tween->onComplete();
        }
    }
    return true;
}

// --- Manager ---

Tween& TweenManager::Add(std::unique_ptr<Tween> t) {
    t->id = nextId++;
    t->bornFrame = engine.Time().FrameCount();
    running.push_back(std::move(t));
    return *running.back();
}

std::unique_ptr<Tween> TweenManager::Take(Tween& t) {
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (it->get() == &t) {
            auto owned = std::move(*it);
            running.erase(it);
            return owned;
        }
    }
    return nullptr;
}

namespace {
using P = Tweener::Property;
}

Tween& TweenManager::Move(GameObject& o, Vec3 to, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Position, to, AXIS_ALL, s));
}
Tween& TweenManager::MoveX(GameObject& o, float x, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Position, Vec3{x, 0, 0}, AXIS_X, s));
}
Tween& TweenManager::MoveY(GameObject& o, float y, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Position, Vec3{0, y, 0}, AXIS_Y, s));
}
Tween& TweenManager::MoveLocal(GameObject& o, Vec3 to, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalPosition, to, AXIS_ALL, s));
}
Tween& TweenManager::MoveLocalX(GameObject& o, float x, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalPosition, Vec3{x, 0, 0}, AXIS_X, s));
}
Tween& TweenManager::MoveLocalY(GameObject& o, float y, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalPosition, Vec3{0, y, 0}, AXIS_Y, s));
}
Tween& TweenManager::Scale(GameObject& o, Vec3 to, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Scale, to, AXIS_ALL, s));
}
Tween& TweenManager::Rotate(GameObject& o, Vec3 euler, double s) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalEuler, euler, AXIS_ALL, s));
}
Sequence& TweenManager::CreateSequence() {
    return static_cast<Sequence&>(Add(std::make_unique<Sequence>(*this)));
}

void TweenManager::Kill(TweenId id) {
    for (auto& t : running)
        if (t->id == id) t->killed = true;
    if (!updating) RemoveKilled();
}

void TweenManager::KillAll() {
    for (auto& t : running) t->killed = true;
    if (!updating) RemoveKilled();
}

void TweenManager::RemoveKilled() {
    std::erase_if(running, [](const auto& t) { return t->killed; });
}

std::size_t TweenManager::Count() const {
    return static_cast<std::size_t>(
        std::count_if(running.begin(), running.end(), [](const auto& t) { return !t->killed; }));
}

void TweenManager::Update(double dt, double unscaledDt, std::uint64_t frame) {
    // Callbacks may create tweens (which start next frame) or kill them (which only marks).
    updating = true;
    const std::size_t count = running.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween* t = running[i].get();
        if (t->killed || t->bornFrame >= frame) continue;
        if (!t->Advance(t->ignoreTimeScale ? unscaledDt : dt)) t->killed = true;
    }
    updating = false;
    RemoveKilled();
}

}  // namespace engine
