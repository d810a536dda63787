/*
 * Plays eased changes of object transforms over time, singly or chained in sequences.
 * TweenManager::Update calls Advance on the tweens that are due; Advance turns elapsed time into a
 * place within one loop, and Goto applies it, a Sequence passing it on to its steps. The manager
 * owns a tween until Sequence::Append takes it over. Finishing, being killed and losing the target
 * or owner all end in the `killed` flag, and the manager frees flagged tweens only once its
 * stepping loop is over.
 */
#include "platform/engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"

namespace engine {

Tween& Tween::SetLoops(int count, LoopType type) {
    loops = count;
    loopType = type;
    return *this;
}

// Owner id 0 means no owner, so such a tween is never cut short. With an owner set, a missing
// engine counts as gone too.
bool Tween::OwnerGone() const { return ownerId != 0 && (!engine || !engine->ResolveComponent(ownerId)); }

void Tween::Complete() {
    if (!onComplete || OwnerGone()) return;
    // Held by copy: the callback may replace or drop this tween's own.
    const std::function<void()> action = onComplete;
    action();
}

// False tells Update to drop the tween: it has finished, lost its target or been killed by one of
// its own callbacks. `killed` is therefore checked after each Goto, before anything else is
// called.
bool Tween::Advance(double dt) {
    const double d = Duration();
    elapsed += dt;
    if (d <= 0) {
        if (!Goto(0) || killed) return false;
        if (Duration() > 0) return true;  // a callback appended a step with length: it plays on
        Complete();
        return false;
    }
    constexpr double EPS = 1e-9;  // sixty steps of 1/60 s must count as one second
    const bool forever = loops < 0;
    const double total = forever ? 0 : d * std::max(loops, 1);
    if (!forever && elapsed + EPS >= total) {
        // An even number of yoyo loops ends where it began: two loops of 1 s finish at time 0,
        // three at time 1.
        const bool backwards = loopType == LoopType::Yoyo && (std::max(loops, 1) % 2 == 0);
        if (!Goto(backwards ? 0 : d) || killed) return false;
        if (Duration() > d) return true;  // grown by a callback: not finished yet
        Complete();
        return false;
    }
    // With loops of 0.5 s and 1.2 s elapsed, this is loop 2 and `local` is 0.2. EPS can round up
    // into the next loop slightly early, which would make `local` negative without the clamp.
    const auto loop = static_cast<long long>((elapsed + EPS) / d);
    double local = std::max(0.0, elapsed - static_cast<double>(loop) * d);
    if (loop != loopIndex) {
        // Finish the loop that just ended, so the end-of-step callbacks of sequences still fire.
        if (loopType == LoopType::Restart && (!Goto(d) || killed)) return false;
        loopIndex = loop;
        // Clears the completed marks of a sequence's steps, so their callbacks fire again in the
        // new loop.
        RestartLoop();
    }
    // Odd yoyo loops run backwards: 0.2 s into a 0.5 s loop is played as 0.3.
    if (loopType == LoopType::Yoyo && loop % 2 == 1) local = d - local;
    return Goto(local) && !killed;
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
    // Captured on the first call and kept, so a step late in a sequence starts from where earlier
    // steps left the object, and each loop starts from the same place.
    if (!from) from = Read(*o);
    // A tween without length goes straight to full progress, which also avoids dividing by zero.
    const float p = duration <= 0 ? 1.0f : static_cast<float>(std::clamp(time / duration, 0.0, 1.0));
    const float e = Evaluate(ease, p);
    const Vec3 now = Read(*o);
    Vec3 v = Lerp(*from, to, e);
    // Axes outside the mask get their current value back, so a MoveX and a MoveY can run on one
    // object together.
    if (!(axisMask & TweenManager::AXIS_X)) v.x = now.x;
    if (!(axisMask & TweenManager::AXIS_Y)) v.y = now.y;
    if (!(axisMask & TweenManager::AXIS_Z)) v.z = now.z;
    Write(*o, v);
    return true;
}

// --- Sequence ---

Sequence& Sequence::Append(Tween& tween) {
    // A tween already in a sequence, or one holding this sequence, would be owned twice or by itself.
    if (tween.Contains(this)) {
        Log::Error("A sequence cannot hold itself; the tween is not appended");
        return *this;
    }
    std::unique_ptr<Tween> owned = manager.Take(tween);
    if (!owned) {
        Log::Error("Only a running tween can join a sequence; the tween is not appended");
        return *this;
    }
    // Taken before the new step is added, so it starts where the others end. After a 1 s step
    // played twice and a 0.5 s step, the next one starts at 2.5.
    const double start = Duration();
    steps.push_back({std::move(owned), start});
    return *this;
}

// A step set to loop forever counts as one play here, since -1 is raised to 1. Killed steps still
// count, so those after them keep their start times.
double Sequence::Duration() const {
    double d = 0;
    for (const auto& s : steps) d += s.tween->Duration() * std::max(s.tween->loops, 1);
    return d;
}

void Sequence::RestartLoop() {
    for (auto& s : steps) s.completed = false;
}

// Only marks the step. It stays in the list, and Goto passes over it from then on.
bool Sequence::KillNested(TweenId target) {
    for (auto& s : steps) {
        if (s.tween->id == target) {
            s.tween->killed = true;
            return true;
        }
        if (s.tween->KillNested(target)) return true;
    }
    return false;
}

bool Sequence::Contains(const Tween* t) const {
    if (t == this) return true;
    for (const auto& s : steps)
        if (s.tween->Contains(t)) return true;
    return false;
}

bool Sequence::Goto(double time) {
    const double total = Duration();
    // At the end every step is done, whatever the sums of their lengths round to.
    const bool atEnd = time >= total;
    // The ease bends the time of the whole sequence before it is shared out among the steps; an
    // empty or zero-length sequence skips the division.
    const double t = total <= 0 || atEnd ? total : Evaluate(ease, static_cast<float>(time / total)) * total;
    constexpr double EPS = 1e-9;
    // By index: a callback may append steps. Each step's tween lives on the heap, so it stays put.
    const std::size_t known = steps.size();  // steps appended from here on start at or after `t`
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (killed) return true;  // killed from a callback: the rest stays as it is
        // Steps are stored in order of start time, so the first one still ahead ends the pass.
        if (t < steps[i].start && !(total <= 0)) break;
        Tween& step = *steps[i].tween;
        if (step.killed || step.OwnerGone()) continue;
        const double stepLength = step.Duration() * std::max(step.loops, 1);
        // For a 0.4 s step played twice from 1.0, `t` of 1.5 gives `local` 0.5 and `within` 0.1,
        // in its second play.
        const double local = std::min(t - steps[i].start, stepLength);
        const double d = step.Duration();
        double within = d <= 0 ? 0 : std::fmod(local, d);
        // Reaching the end finishes only the steps known when the call began; one appended by a
        // callback must still play its own length.
        const bool stepDone = (atEnd && i < known) || local + EPS >= stepLength;
        // At the end of a step fmod can give 0, which would throw the target back to its start.
        if (stepDone) within = d;
        // Finished steps are written again on each pass, so a later step on the same property has
        // the last word. A lost target ends the whole sequence, whereas a killed or ownerless step
        // is only skipped.
        if (!step.Goto(within)) return false;
        if (stepDone && !steps[i].completed) {
            // The mark keeps the callback to one call per loop, although the step is visited again
            // on later passes.
            steps[i].completed = true;
            step.Complete();
        }
    }
    return true;
}

// --- Manager ---

Tween& TweenManager::Add(std::unique_ptr<Tween> t, TweenOwner owner) {
    t->id = nextId++;
    t->ownerId = owner.id;
    t->engine = &engine;
    // Update skips a tween until the frame number has passed this one: born in frame 10, it first
    // moves in frame 11.
    t->bornFrame = engine.Time().FrameCount();
    running.push_back(std::move(t));
    // The tween lives on the heap, so this reference survives growth of `running`.
    return *running.back();
}

// Finds the tween by address among the top-level ones. The result is null for a tween already
// inside a sequence, which is how Append refuses it.
std::unique_ptr<Tween> TweenManager::Take(Tween& t) {
    for (auto it = running.begin(); it != running.end(); ++it) {
        if (it->get() == &t) {
            auto owned = std::move(*it);
            if (!updating) running.erase(it);  // while stepping the empty slot is removed afterwards
            return owned;
        }
    }
    return nullptr;
}

namespace {
using P = Tweener::Property;
}

Tween& TweenManager::Move(GameObject& o, Vec3 to, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Position, to, AXIS_ALL, s), owner);
}
Tween& TweenManager::MoveX(GameObject& o, float x, double s, TweenOwner owner) {
    // The zeros are placeholders; the axis mask keeps them from reaching the object.
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Position, Vec3{x, 0, 0}, AXIS_X, s), owner);
}
Tween& TweenManager::MoveY(GameObject& o, float y, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Position, Vec3{0, y, 0}, AXIS_Y, s), owner);
}
Tween& TweenManager::MoveLocal(GameObject& o, Vec3 to, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalPosition, to, AXIS_ALL, s), owner);
}
Tween& TweenManager::MoveLocalX(GameObject& o, float x, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalPosition, Vec3{x, 0, 0}, AXIS_X, s), owner);
}
Tween& TweenManager::MoveLocalY(GameObject& o, float y, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalPosition, Vec3{0, y, 0}, AXIS_Y, s), owner);
}
Tween& TweenManager::Scale(GameObject& o, Vec3 to, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::Scale, to, AXIS_ALL, s), owner);
}
Tween& TweenManager::Rotate(GameObject& o, Vec3 euler, double s, TweenOwner owner) {
    return Add(std::make_unique<Tweener>(engine, o.Id(), P::LocalEuler, euler, AXIS_ALL, s), owner);
}
Sequence& TweenManager::CreateSequence(TweenOwner owner) {
    return static_cast<Sequence&>(Add(std::make_unique<Sequence>(*this), owner));
}

void TweenManager::Kill(TweenId id) {
    if (id == 0) return;
    for (auto& t : running) {
        if (!t) continue;
        if (t->id == id) {
            t->killed = true;
            break;
        }
        if (t->KillNested(id)) break;
    }
    if (!updating) RemoveKilled();
}

void TweenManager::KillAll() {
    for (auto& t : running)
        if (t) t->killed = true;
    if (!updating) RemoveKilled();
}

// Looks at top-level tweens only. A nested one is passed over by Sequence::Goto once its owner no
// longer resolves.
void TweenManager::KillOwnedBy(ComponentId owner) {
    if (owner == 0) return;
    for (auto& t : running)
        if (t && t->ownerId == owner) t->killed = true;
    if (!updating) RemoveKilled();
}

// Must not run while Update is stepping: it shifts the slots and frees tweens the loop may be
// using.
void TweenManager::RemoveKilled() {
    std::erase_if(running, [](const auto& t) { return !t || t->killed; });
}

// False for a tween that has joined a sequence, since it has left `running`.
bool TweenManager::Running(TweenId id) const {
    return id != 0 && std::any_of(running.begin(), running.end(),
                                  [id](const auto& t) { return t && t->id == id && !t->killed; });
}

std::size_t TweenManager::Count() const {
    return static_cast<std::size_t>(
        std::count_if(running.begin(), running.end(), [](const auto& t) { return t && !t->killed; }));
}

// With a time scale of 0, only tweens that ignore the scale count.
bool TweenManager::Moving(double timeScale) const {
    return std::any_of(running.begin(), running.end(), [&](const auto& t) {
        return t && !t->killed && !(t->ambient && ambientHeld) &&
               (t->ignoreTimeScale || timeScale > 0);
    });
}

void TweenManager::Update(double dt, double unscaledDt, std::uint64_t frame) {
    // Callbacks may create tweens (which start next frame), kill them (which only marks) or move
    // them into a sequence (which empties their slot). The tween being stepped is never freed here.
    updating = true;
    // Fixed up front, so tweens added by callbacks are not visited in this pass.
    const std::size_t count = running.size();
    for (std::size_t i = 0; i < count; ++i) {
        Tween* t = running[i].get();
        if (!t || t->killed || t->bornFrame >= frame || (t->ambient && ambientHeld)) continue;
        if (t->OwnerGone()) {
            t->killed = true;
            continue;
        }
        if (!t->Advance(t->ignoreTimeScale ? unscaledDt : dt)) t->killed = true;
    }
    updating = false;
    RemoveKilled();
}

}  // namespace engine
