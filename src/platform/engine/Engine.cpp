/*
 * Runs the game one frame at a time and tells the host how long it may wait before the next one.
 * Frame advances the clock, then lets posted tasks, polls, input, components, routines and tweens
 * act in a fixed order, and only afterwards frees destroyed objects and switches scenes.
 * Destruction therefore has two steps: MarkDestroyed flags and disables, FlushDestroyed calls the
 * last hooks and frees. Routines are likewise flagged as stopped first and leave the list at the
 * end of StepRoutines. Worker threads reach the rest only through Post, whose queue is guarded by
 * postedMutex.
 */
#include "platform/engine/Engine.h"

#include <algorithm>
#include <cassert>
#include <limits>

#include "platform/services/Log.h"

namespace engine {

namespace {
Engine* currentEngine = nullptr;

// Even a delay of zero or less waits for the next frame, so the action does not run inside the
// Invoke call that asked for it.
Routine DelayRoutine(double seconds, std::function<void()> action) {
    if (seconds <= 0)
        co_await NextFrame{};
    else
        co_await WaitSeconds{seconds};
    action();
}
}  // namespace

constexpr double NEVER = std::numeric_limits<double>::infinity();

Engine::Engine() : tweens(*this), wakeAt(NEVER) {
    static std::atomic<std::uint64_t> engines{0};
    serial = ++engines;
    previous = currentEngine;
    currentEngine = this;
}

Engine::~Engine() {
    // Workers are joined before anything is torn down, because their closures still post to this
    // engine and use its mutexes.
    for (auto& w : workers)
        if (w.joinable()) w.join();
    tweens.KillAll();
    for (auto& r : routines)
        if (r.handle) r.handle.destroy();
    routines.clear();
    // All objects are flagged before the first OnDestroy runs, so Find, Resolve and Objects hand
    // out none of them to those hooks.
    for (auto& o : objects)
        if (!o->destroyed) o->destroyed = true;
    for (auto& o : objects) Finalize(*o);
    objects.clear();
    // Brings back the engine that was current when this one was constructed, which relies on
    // engines ending in reverse order of construction.
    currentEngine = previous;
}

Engine& Engine::Current() {
    assert(currentEngine && "No engine exists: construct an engine::Engine before using the game.");
    return *currentEngine;
}

bool Engine::HasCurrent() { return currentEngine != nullptr; }

void Engine::SetScreenSize(int w, int h) {
    // Sizes stay at least 1 x 1. A real change counts as work, so SecondsUntilDue returns 0 until
    // a frame has handled it.
    w = std::max(1, w);
    h = std::max(1, h);
    if (w != screenWidth || h != screenHeight) frameWorked = true;
    screenWidth = w;
    screenHeight = h;
}

// --- Frames ---

void Engine::Frame(double realSeconds) {
    clock.Advance(realSeconds);
    bool worked = false;
    for (const auto& [id, source] : wakeSources) worked = worked || (source && source() <= 0);
    // A due wake is cleared before any component runs, so a WakeIn call made during this frame
    // sets a new one instead of being lost. The small tolerance absorbs rounding in the summed
    // clock.
    if (wakeAt <= clock.RealTime() + 1e-9) wakeAt = NEVER;
    {
        std::lock_guard lock(postedMutex);
        worked = worked || !posted.empty();
    }
    DrainPosted();
    // The count is taken first, so a poll added by another poll waits for the next frame.
    for (std::size_t i = 0, n = framePolls.size(); i < n && i < framePolls.size(); ++i) {
        // Called through a copy, because the poll may add others, which can move the list, or
        // remove itself, which empties its slot.
        auto poll = framePolls[i].second;
        if (poll) poll();
    }
    std::erase_if(framePolls, [](const auto& p) { return !p.second; });
    if (input.HasQueued()) {
        lastInputAt = clock.RealTime();
        worked = true;
    }
    input.BeginFrame();
    if (pointerDispatcher)
        for (const PointerEvent& e : input.FrameEvents()) pointerDispatcher(e);
    RunStartAndUpdate();
    // StepRoutines stands on the left so that it is called even when worked is already true.
    worked = StepRoutines() || worked;
    tweens.HoldAmbient(ambientRestAfter > 0 && clock.RealTime() - lastInputAt >= ambientRestAfter);
    // Read before SwitchScene empties pendingScene, so a scene change counts as work and gets a
    // following frame.
    worked = worked || tweens.Moving(clock.TimeScale()) || !pendingScene.empty();
    tweens.Update(clock.DeltaTime(), clock.UnscaledDeltaTime(), clock.FrameCount());
    FlushDestroyed();
    SwitchScene();
    // Kept from the calls between frames (a resized screen) until the next frame's end.
    frameWorked = frameWorked || worked;
    // By index: a hook may add another, which first runs in the next frame.
    for (std::size_t i = 0, n = frameEndHooks.size(); i < n && i < frameEndHooks.size(); ++i) {
        auto hook = frameEndHooks[i].second;
        if (hook) hook();
    }
    std::erase_if(frameEndHooks, [](const auto& h) { return !h.second; });
    // Work done now makes SecondsUntilDue return 0 once more, which grants one further frame; a
    // frame without work then lets the host rest.
    workedLastFrame = frameWorked;
    frameWorked = false;
}

// --- Rest ---

double Engine::RoutineDue(const Routine::promise_type& p) const {
    switch (p.wait) {
        case Routine::WaitKind::GameTime:
            // Converts game time left into real time: 1 game second at scale 0.5 is due in 2 real
            // seconds. At scale 0 the routine cannot come due, so it does not keep frames running.
            return clock.TimeScale() > 0 ? (p.resumeAt - clock.Time()) / clock.TimeScale() : NEVER;
        case Routine::WaitKind::RealTime:
            return p.resumeAt - clock.RealTime();
        case Routine::WaitKind::Frame:
        case Routine::WaitKind::None:
            return 0;
    }
    return 0;
}

double Engine::SecondsUntilDue() const {
    if (workedLastFrame || frameWorked || input.HasQueued() || !pendingScene.empty() ||
        tweens.Moving(clock.TimeScale()))
        return 0;
    {
        std::lock_guard lock(postedMutex);
        if (!posted.empty()) return 0;
    }
    // With no wake asked for, wakeAt is infinity and stays so after the subtraction, leaving the
    // minimum to routines and wake sources.
    double due = wakeAt - clock.RealTime();
    for (const RoutineEntry& r : routines)
        if (!r.stopped && r.handle) due = std::min(due, RoutineDue(r.handle.promise()));
    for (const auto& [id, source] : wakeSources)
        if (source) due = std::min(due, source());
    return std::max(0.0, due);
}

void Engine::Rest(double realSeconds) {
    clock.Rest(realSeconds);
}

void Engine::WakeIn(double realSeconds) {
    // Keeps the earliest request: asking for 5 seconds and then 2 wakes after 2, and a later
    // request for 10 changes nothing. Negative values mean now.
    wakeAt = std::min(wakeAt, clock.RealTime() + std::max(0.0, realSeconds));
}

int Engine::AddWakeSource(std::function<double()> secondsUntilDue) {
    wakeSources.emplace_back(nextHookId, std::move(secondsUntilDue));
    return nextHookId++;
}

void Engine::RemoveWakeSource(int id) {
    std::erase_if(wakeSources, [id](const auto& s) { return s.first == id; });
}

void Engine::SetPostWaker(std::function<void()> waker) {
    std::lock_guard lock(postedMutex);
    postWaker = std::move(waker);
}

int Engine::AddFrameEndHook(std::function<void()> hook) {
    frameEndHooks.emplace_back(nextHookId, std::move(hook));
    return nextHookId++;
}

void Engine::RemoveFrameEndHook(int id) {
    // Emptied now, erased after the walk, so removing during a hook is safe.
    for (auto& [hookId, hook] : frameEndHooks)
        if (hookId == id) hook = nullptr;
}

void Engine::RunStartAndUpdate() {
    const std::uint64_t frame = clock.FrameCount();
    // A component added while the frame count is 10 becomes eligible when it reads 11, so it is
    // not started in the middle of the frame that created it.
    auto eligible = [frame](Component* c) { return !c->destroyed && c->bornFrame < frame; };
    const std::size_t count = objects.size();
    for (std::size_t i = 0; i < count; ++i) {
        GameObject* o = objects[i].get();
        if (!o->ActiveInHierarchy()) continue;
        const std::size_t n = o->components.size();
        // Activity is checked again before each component, since a hook may deactivate or destroy
        // its own object.
        for (std::size_t k = 0; k < n && o->ActiveInHierarchy(); ++k) {
            Component* c = o->components[k].get();
            if (!eligible(c) || c->started) continue;
            c->started = true;
            c->Start();
        }
    }
    // A second walk, so that the Start calls of this frame come before its first Update and an
    // Update can rely on what other components set up.
    for (std::size_t i = 0; i < count; ++i) {
        GameObject* o = objects[i].get();
        if (!o->ActiveInHierarchy()) continue;
        const std::size_t n = o->components.size();
        for (std::size_t k = 0; k < n && o->ActiveInHierarchy(); ++k) {
            Component* c = o->components[k].get();
            if (eligible(c) && c->started) c->Update();
        }
    }
}

void Engine::NotifyApplicationQuit() {
    for (GameObject* o : Objects())
        for (const auto& c : o->components)
            if (!c->destroyed) c->OnApplicationQuit();
}

void Engine::NotifyFocus(bool focused) {
    // Posted rather than called directly, so the hooks run when the queue is drained, not inside
    // the host's event handling.
    Post([this, focused] {
        for (GameObject* o : Objects()) {
            if (!o->ActiveInHierarchy()) continue;
            for (std::size_t k = 0; k < o->components.size(); ++k)
                if (Component* c = o->components[k].get(); !c->destroyed) c->OnApplicationFocus(focused);
        }
    });
}

// --- Objects ---

GameObject& Engine::CreateObject(std::string name, GameObject* parent) {
    // Objects and components draw ids from the same counter, which starts at 1; 0 stays free to
    // mean no owner or already finalized.
    const ObjectId id = nextId++;
    objects.push_back(std::unique_ptr<GameObject>(new GameObject(*this, id, std::move(name))));
    GameObject& o = *objects.back();
    objectsById[id] = &o;
    o.scene = sceneGeneration;
    if (parent) o.SetParent(parent);
    return o;
}

void Engine::AddComponentToObject(GameObject& object, std::unique_ptr<Component> component) {
    Component& c = *component;
    c.owner = &object;
    c.id = nextId++;
    c.bornFrame = clock.FrameCount();
    componentsById[c.id] = &c;
    object.components.push_back(std::move(component));
    // Awake comes after the component is registered and stored, so it can already start routines
    // under its id. It may also destroy the object, hence the check before OnEnable.
    c.Awake();
    if (object.ActiveInHierarchy() && !c.destroyed) c.OnEnable();
}

void Engine::ActiveChanged(GameObject& object, bool nowActive) {
    for (const auto& c : object.components) {
        if (c->destroyed) continue;
        if (nowActive) {
            c->OnEnable();
        } else {
            // Only routines that asked for it stop here; delays made by Invoke pass false for
            // stopWhenInactive and keep running while the object is inactive.
            for (auto& r : routines)
                if (r.owner == c->id && r.stopWhenInactive && !r.stopped) StopRoutine(r.id);
            c->OnDisable();
        }
    }
    // A child switched off by itself was inactive before and stays so, therefore its subtree gets
    // no hook.
    for (GameObject* child : object.children)
        if (child->activeSelf && !child->destroyed) ActiveChanged(*child, nowActive);
}

void Engine::Destroy(GameObject& object) { MarkDestroyed(object); }

void Engine::Destroy(GameObject& object, double seconds) {
    // The id is captured instead of the reference, because the object may be freed before the
    // delay ends; Resolve then gives null and nothing happens.
    const ObjectId id = object.Id();
    Invoke(seconds, [this, id] {
        if (GameObject* o = Resolve(id)) Destroy(*o);
    });
}

void Engine::MarkDestroyed(GameObject& object) {
    if (object.destroyed) return;
    // Disable hooks run now, while the object still reads as active to them.
    if (object.ActiveInHierarchy()) ActiveChanged(object, false);
    object.destroyed = true;
    ++hierarchyGeneration;
    anyDestroyed = true;
    for (const auto& c : object.components) {
        // Unlike deactivation, destruction stops all routines of the component, pending Invoke
        // delays included.
        StopRoutinesOf(c->id);
        c->destroyed = true;
    }
    for (GameObject* child : object.children) MarkDestroyed(*child);
}

// Calls OnDestroy once per component: the id set to 0 marks it as done, which matters because
// FlushDestroyed may pass over the same object several times.
void Engine::Finalize(GameObject& object) {
    for (const auto& c : object.components) {
        if (c->id == 0) continue;  // already finalized
        c->OnDestroy();
        componentsById.erase(c->id);
        c->id = 0;
    }
}

// Hooks run to the end before any memory is freed, so an OnDestroy can still reach other objects
// dying in the same flush.
void Engine::FlushDestroyed() {
    while (anyDestroyed) {
        anyDestroyed = false;
        // OnDestroy hooks may destroy more objects; the loop picks those up too.
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (objects[i]->destroyed) Finalize(*objects[i]);
    }
    bool removed = false;
    for (auto& o : objects) {
        if (!o->destroyed) continue;
        // Only a surviving parent needs its child list mended; a destroyed parent is freed in the
        // same sweep.
        if (o->parent && !o->parent->destroyed) std::erase(o->parent->children, o.get());
        objectsById.erase(o->id);
        removed = true;
    }
    if (removed) std::erase_if(objects, [](const auto& o) { return o->destroyed; });
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    // The mark goes on the root because SwitchScene looks at roots only and destroys children
    // along with them.
    GameObject* root = &object;
    while (root->parent) root = root->parent;
    root->scene = kPersistentScene;
}

GameObject* Engine::Find(std::string_view name) const {
    for (const auto& o : objects)
        if (!o->destroyed && o->name == name && o->ActiveInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Engine::Resolve(ObjectId id) const {
    auto it = objectsById.find(id);
    // An object that is marked but not yet freed already resolves to null.
    return it == objectsById.end() || it->second->destroyed ? nullptr : it->second;
}

Component* Engine::ResolveComponent(ComponentId id) const {
    auto it = componentsById.find(id);
    return it == componentsById.end() || it->second->destroyed ? nullptr : it->second;
}

std::vector<GameObject*> Engine::Objects() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects)
        if (!o->destroyed) out.push_back(o.get());
    return out;
}

void Engine::CollectHierarchy(GameObject* o, std::vector<GameObject*>& out) const {
    // An inactive object cuts off its whole subtree.
    if (o->destroyed || !o->activeSelf) return;
    out.push_back(o);
    for (GameObject* c : o->children) CollectHierarchy(c, out);
}

std::vector<GameObject*> Engine::ActiveHierarchy() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects)
        if (!o->parent) CollectHierarchy(o.get(), out);
    return out;
}

// --- Scenes ---

void Engine::RegisterScene(std::string name, SceneBuilder builder) { scenes[std::move(name)] = std::move(builder); }

bool Engine::HasScene(std::string_view name) const { return scenes.find(name) != scenes.end(); }

bool Engine::LoadScene(std::string_view name) {
    if (!HasScene(name)) {
        Log::Error("Unknown scene \"" + std::string(name) + "\"; staying on \"" + sceneName + "\"");
        return false;
    }
    // Only the name is noted here, so a second call before the switch replaces the first.
    pendingScene = std::string(name);
    return true;
}

bool Engine::LoadSceneNow(std::string_view name) {
    if (!LoadScene(name)) return false;
    SwitchScene();
    return true;
}

void Engine::SwitchScene() {
    if (pendingScene.empty()) return;
    // The request is taken and cleared before the builder runs, so a builder that calls LoadScene
    // leaves a new request for the next switch.
    const std::string name = std::move(pendingScene);
    pendingScene.clear();
    for (const auto& o : objects)
        if (!o->parent && o->scene != kPersistentScene) MarkDestroyed(*o);
    FlushDestroyed();
    // Raised before the builder runs, so the objects it creates carry the new scene's number.
    ++sceneGeneration;
    sceneName = name;
    Log::Info("Scene \"" + name + "\" loaded");
    // The lookup cannot miss: LoadScene accepts registered names only, and scenes are not removed.
    scenes.find(name)->second(*this);
}

// --- Routines ---

RoutineId Engine::StartRoutine(Routine routine, ComponentId owner, bool stopWhenInactive) {
    // A routine that already finished needs no entry and gets id 0, which is no valid routine id.
    // Otherwise Release hands the coroutine over, and the engine must destroy it.
    if (routine.Done()) return 0;
    const RoutineId id = nextRoutineId++;
    routines.push_back({id, routine.Release(), owner, stopWhenInactive});
    return id;
}

void Engine::StopRoutine(RoutineId id) {
    for (auto& r : routines) {
        if (r.id != id || r.stopped) continue;
        r.stopped = true;
        // A coroutine must not be destroyed while its body runs, so a routine that stops itself is
        // only flagged; StepRoutines destroys it once resume returns.
        if (id != resumingRoutine) {
            r.handle.destroy();
            r.handle = nullptr;
        }
    }
}

void Engine::StopRoutinesOf(ComponentId owner) {
    // Without this, owner 0 would match every routine that has no owner.
    if (owner == 0) return;
    for (auto& r : routines)
        if (r.owner == owner && !r.stopped) StopRoutine(r.id);
}

void Engine::Invoke(double seconds, std::function<void()> action, ComponentId owner) {
    StartRoutine(DelayRoutine(seconds, std::move(action)), owner, false);
}

bool Engine::RoutineReady(const Routine::promise_type& p) const {
    constexpr double EPS = 1e-9;  // sixty steps of 1/60 s must count as one second
    switch (p.wait) {
        case Routine::WaitKind::GameTime: return clock.Time() + EPS >= p.resumeAt;
        case Routine::WaitKind::RealTime: return clock.RealTime() + EPS >= p.resumeAt;
        case Routine::WaitKind::Frame: return clock.FrameCount() >= p.resumeFrame;
        case Routine::WaitKind::None: return true;
    }
    return true;
}

bool Engine::StepRoutines() {
    bool ran = false;
    // Routines started by a resumed body land behind this count and are first stepped in the next
    // frame.
    const std::size_t count = routines.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (routines[i].stopped) continue;
        const ComponentId owner = routines[i].owner;
        if (owner != 0) {
            Component* c = ResolveComponent(owner);
            if (!c || (routines[i].stopWhenInactive && !c->IsActive())) {
                StopRoutine(routines[i].id);
                continue;
            }
        }
        // The handle is copied out because resuming may grow the list and move its entries.
        Routine::Handle h = routines[i].handle;
        if (!RoutineReady(h.promise())) continue;
        const RoutineId id = routines[i].id;
        resumingRoutine = id;
        ran = true;
        h.resume();
        resumingRoutine = 0;
        // The body may have started routines (reallocating the list) or stopped itself.
        RoutineEntry& r = routines[i];
        if (h.done() || r.stopped) {
            h.destroy();
            r.handle = nullptr;
            r.stopped = true;
        }
    }
    // Entries are erased only after the walk, which keeps the indexes valid while bodies stop one
    // another.
    std::erase_if(routines, [](const RoutineEntry& r) { return r.stopped; });
    return ran;
}

// --- Threads ---

void Engine::WaitForAsync() {
    std::unique_lock lock(asyncMutex);
    // Workers post their result before lowering the count, so once it reaches 0 the results are
    // all queued.
    asyncDone.wait(lock, [this] { return pendingAsync.load() == 0; });
}

void Engine::LogWorkerFailure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Log::Error(std::string("Worker stopped by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Worker stopped by an unknown exception");
    }
}

void Engine::Post(std::function<void()> task) {
    std::lock_guard lock(postedMutex);
    posted.push_back(std::move(task));
    // The waker is called with postedMutex held, so it must not call Post, SetPostWaker or
    // SecondsUntilDue, which take the same lock.
    if (postWaker) postWaker();
}

int Engine::AddFramePoll(std::function<void()> poll) {
    framePolls.emplace_back(nextHookId, std::move(poll));
    return nextHookId++;
}

void Engine::RemoveFramePoll(int id) {
    // Emptied here and erased by Frame after its walk, so a poll may remove itself or another.
    for (auto& [pollId, poll] : framePolls)
        if (pollId == id) poll = nullptr;
}

void Engine::DrainPosted() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(postedMutex);
        // The queue is swapped out so tasks run without the lock; a task may therefore post
        // another, which waits for the next drain.
        tasks.swap(posted);
    }
    for (auto& t : tasks) t();
}

}  // namespace engine
