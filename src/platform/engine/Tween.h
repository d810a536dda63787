// Tweens: moves, scales and rotations of objects over a duration with an easing curve, loops,
// sequences and completion callbacks. A tween whose target is gone finishes quietly.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/engine/Easing.h"
#include "platform/engine/Math.h"

namespace engine {

class Engine;
class GameObject;
class TweenManager;
using TweenId = std::uint64_t;

enum class LoopType { Restart, Yoyo };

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

    Ease ease = DEFAULT_EASE;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    std::function<void()> onComplete;
    bool ignoreTimeScale = false;
    TweenId id = 0;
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
    Sequence& Append(Tween& tween);  // takes the tween over from the manager
    double Duration() const override;

protected:
    bool Goto(double time) override;
    void RestartLoop() override;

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

    Tween& Move(GameObject& o, Vec3 to, double seconds);       // world position
    Tween& MoveX(GameObject& o, float x, double seconds);      // world x only
    Tween& MoveY(GameObject& o, float y, double seconds);      // world y only
    Tween& MoveLocal(GameObject& o, Vec3 to, double seconds);
    Tween& MoveLocalX(GameObject& o, float x, double seconds);
    Tween& MoveLocalY(GameObject& o, float y, double seconds);
    Tween& Scale(GameObject& o, Vec3 to, double seconds);
    Tween& Rotate(GameObject& o, Vec3 euler, double seconds);  // local Euler angles, degrees
    Sequence& CreateSequence();

    void Kill(TweenId id);
    void KillAll();
    std::size_t Count() const;
    // Advances every tween that was created before this frame.
    void Update(double dt, double unscaledDt, std::uint64_t frame);

private:
    friend class Sequence;
    Tween& Add(std::unique_ptr<Tween> t);
    std::unique_ptr<Tween> Take(Tween& t);

    void RemoveKilled();

    Engine& engine;
    std::vector<std::unique_ptr<Tween>> running;
    TweenId nextId = 1;
    bool updating = false;  // kills during callbacks only mark, so nothing is freed under our feet
};

}  // namespace engine
