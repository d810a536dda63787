// Base of every behaviour attached to a GameObject; the engine calls its lifecycle hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/engine/Routine.h"

namespace engine {

class Engine;
class GameObject;

using ComponentId = std::uint64_t;

class Component {
public:
    virtual ~Component() = default;
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *owner; }
    // True for what draws or takes touches, so the frame's walk needs no type test per component.
    virtual bool IsRenderable() const { return false; }
    ComponentId Id() const { return id; }
    bool IsActive() const;  // its object is active in the hierarchy

    // Runs `routine` now up to its first wait; it is stopped when this component's object is
    // deactivated or destroyed.
    RoutineId StartRoutine(Routine routine);
    void StopRoutine(RoutineId id);
    void StopAllRoutines();
    // Calls `action` after `seconds` of game time unless this component is destroyed first.
    void Invoke(double seconds, std::function<void()> action);

protected:
    friend class Engine;
    friend class GameObject;

    virtual void Awake() {}      // right after the component is added
    virtual void OnEnable() {}   // after Awake when active, and whenever the object becomes active
    virtual void Start() {}      // once, on the first frame after creation while active
    // Every frame while active. A still window runs no frames: what moves here asks for the next
    // one with engine().WakeIn(0) each frame it moves.
    virtual void Update() {}
    virtual void OnDisable() {}  // when the object becomes inactive, and before destruction
    virtual void OnDestroy() {}  // when the object is destroyed, at the end of the frame
    virtual void OnApplicationQuit() {}  // once, when the app ends normally
    virtual void OnApplicationFocus(bool) {}  // the window lost (false) or regained (true) focus

    float DeltaTime() const;  // game seconds of this frame
    Engine& engine() const;
    // Wraps a callback so it runs only while this component lives: an answer that arrives after
    // it is gone does nothing.
    template <class F>
    auto WhileAlive(F f) const {
        return [e = &engine(), self = id, f = std::move(f)](auto&&... args) {
            if (Alive(*e, self)) f(std::forward<decltype(args)>(args)...);
        };
    }

private:
    static bool Alive(Engine& e, ComponentId id);
    GameObject* owner = nullptr;
    ComponentId id = 0;
    std::uint64_t bornFrame = 0;
    bool started = false;
    bool destroyed = false;
};

}  // namespace engine
