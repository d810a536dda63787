// Tweens: moves, scales and rotations of objects over a duration with an easing curve, loops,
// sequences and completion callbacks. A tween whose target is gone, or whose owner component is
// destroyed, finishes quietly: its callbacks never run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Easing.h"
#include "platform/engine/Math.h"

namespace engine {

class Engine;
class GameObject;
class TweenManager;
using TweenId = std::uint64_t;

enum class LoopType { Restart, Yoyo };

// The component a tween belongs to; callers in components pass `*this`.
struct TweenOwner {
    TweenOwner() = default;
    TweenOwner(const Component& c) : id(c.Id()) {}  // NOLINT: implicit on purpose
    ComponentId id = 0;
};

// Base of a single tween and of a sequence. Returned by reference from the manager for chaining;
// do not keep the reference past the current frame.
class Tween {
public:
    virtual ~Tween() = default;
    Tween& SetEase(Ease e) { ease = e; return *this; }
    // `loops` plays in all; -1 repeats forever. Yoyo plays every other loop backwards.
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& OnComplete(std::function<void()> action) { onComplete = std::move(action); return *this; }
    Tween& SetIgnoreTimeScale(bool ignore) { ignoreTimeScale = ignore; return *this; }
    // Once `owner` is destroyed the tween stops without calling back; 0 belongs to nobody.
    Tween& SetOwner(ComponentId owner) { ownerId = owner; return *this; }
    Tween& SetLink(const Component& owner) { return SetOwner(owner.Id()); }
    // An endless decorative loop, which may hold still while the player is away.
    Tween& SetAmbient(bool on = true) {
        ambient = on;
        return *this;
    }
    ComponentId Owner() const { return ownerId; }
    TweenId Id() const { return id; }
    virtual double Duration() const = 0;  // seconds of one loop

protected:
    friend class TweenManager;
    friend class Sequence;
    // Puts the target where it is at `time` seconds into one loop; false once the target is gone.
    virtual bool Goto(double time) = 0;
    virtual void RestartLoop() {}
    // Advances by dt; true while still running.
    bool Advance(double dt);
    bool OwnerGone() const;
    void Complete();  // the completion callback, unless the owner is gone
    // Marks a tween nested in this one as killed; false when none has that id.
    virtual bool KillNested(TweenId) { return false; }
    virtual bool Contains(const Tween* t) const { return t == this; }

    Ease ease = DEFAULT_EASE;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    std::function<void()> onComplete;
    bool ignoreTimeScale = false;
    bool ambient = false;
    TweenId id = 0;
    ComponentId ownerId = 0;
    const Engine* engine = nullptr;  // set when the manager takes the tween in
    double elapsed = 0;
    long long loopIndex = 0;
    std::uint64_t bornFrame = 0;
    bool killed = false;
};

// Tween of one transform property of one object.
class Tweener : public Tween {
public:
    enum class Property { Position, LocalPosition, Scale, LocalEuler };
    Tweener(Engine& engine, std::uint64_t target, Property property, Vec3 to, int axisMask, double duration);
    double Duration() const override { return duration; }

protected:
    bool Goto(double time) override;

private:
    Vec3 Read(GameObject& o) const;
    void Write(GameObject& o, Vec3 v) const;

    Engine& engine;
    std::uint64_t target;
    Property property;
    Vec3 to;
    std::optional<Vec3> from;  // captured when the tween first runs
    int axisMask;              // bit 0 x, bit 1 y, bit 2 z
    double duration;
};

// Tweens played one after another; its ease maps the time of the whole sequence.
class Sequence : public Tween {
public:
    explicit Sequence(TweenManager& m) : manager(m) { ease = Ease::Linear; }
    // Takes the tween over from the manager; also from inside a callback of this sequence.
    Sequence& Append(Tween& tween);
    double Duration() const override;

protected:
    bool Goto(double time) override;
    void RestartLoop() override;
    bool KillNested(TweenId id) override;
    bool Contains(const Tween* t) const override;

private:
    struct Step {
        std::unique_ptr<Tween> tween;
        double start;
        bool completed = false;
    };
    TweenManager& manager;
    std::vector<Step> steps;
};

class TweenManager {
public:
    explicit TweenManager(Engine& e) : engine(e) {}
    static constexpr int AXIS_X = 1, AXIS_Y = 2, AXIS_Z = 4, AXIS_ALL = 7;

    // A tween whose callbacks reach into a component names that component as `owner`.
    Tween& Move(GameObject& o, Vec3 to, double seconds, TweenOwner owner = {});   // world position
    Tween& MoveX(GameObject& o, float x, double seconds, TweenOwner owner = {});  // world x only
    Tween& MoveY(GameObject& o, float y, double seconds, TweenOwner owner = {});  // world y only
    Tween& MoveLocal(GameObject& o, Vec3 to, double seconds, TweenOwner owner = {});
    Tween& MoveLocalX(GameObject& o, float x, double seconds, TweenOwner owner = {});
    Tween& MoveLocalY(GameObject& o, float y, double seconds, TweenOwner owner = {});
    Tween& Scale(GameObject& o, Vec3 to, double seconds, TweenOwner owner = {});
    Tween& Rotate(GameObject& o, Vec3 euler, double seconds, TweenOwner owner = {});  // local Euler, degrees
    Sequence& CreateSequence(TweenOwner owner = {});

    // Kills a running tween, or one inside a sequence (the sequence skips it and goes on).
    void Kill(TweenId id);
    void KillAll();
    void KillOwnedBy(ComponentId owner);
    std::size_t Count() const;
    bool Running(TweenId id) const;  // started by the manager, neither ended nor killed
    // Whether the next Update moves anything: a tween not held, under a clock that runs for it.
    bool Moving(double timeScale) const;
    // Ambient tweens hold still (neither move nor count as moving) while this is on.
    void HoldAmbient(bool hold) { ambientHeld = hold; }
    // Advances every tween that was created before this frame.
    void Update(double dt, double unscaledDt, std::uint64_t frame);

private:
    friend class Sequence;
    Tween& Add(std::unique_ptr<Tween> t, TweenOwner owner = {});
    std::unique_ptr<Tween> Take(Tween& t);

    void RemoveKilled();

    Engine& engine;
    std::vector<std::unique_ptr<Tween>> running;  // a slot is empty once a sequence took its tween
    TweenId nextId = 1;
    // While stepping, kills only mark and takes leave an empty slot, so nothing moves or is freed
    // under the loop.
    bool updating = false;
    bool ambientHeld = false;
};

}  // namespace engine
