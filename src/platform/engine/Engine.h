// The engine core: owns objects, scenes, the clock, random numbers, routines, tweens and input, and
// runs one frame at a time when the host pushes the frame's duration in. It knows nothing of SDL.
//
// Frame order: posted main-thread work -> frame polls (network completions) -> input dispatch ->
// Start -> Update -> routines -> tweens -> deferred destruction -> pending scene load -> end-of-frame
// hooks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Clock.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Input.h"
#include "platform/engine/Random.h"
#include "platform/engine/Routine.h"
#include "platform/engine/Tween.h"

namespace engine {

class Services;
using SceneBuilder = std::function<void(Engine&)>;

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process; the most recently constructed live one.
    static Engine& Current();
    static bool HasCurrent();

    // --- Frames ---
    void Frame(double realSeconds);
    Clock& Time() { return clock; }
    const Clock& Time() const { return clock; }
    Random& Rand() { return random; }
    Input& GetInput() { return input; }
    Camera& GetCamera() { return camera; }
    const Camera& GetCamera() const { return camera; }
    TweenManager& Tweens() { return tweens; }
    int TargetFrameRate() const { return targetFrameRate; }
    void SetTargetFrameRate(int fps) { targetFrameRate = fps; }
    // Screen size in pixels as the player sees the game area.
    int ScreenWidth() const { return screenWidth; }
    int ScreenHeight() const { return screenHeight; }
    void SetScreenSize(int w, int h);

    // --- Rest ---
    // Real seconds from now until a frame has something to do: 0 while anything moves, or when
    // this frame did work (one more frame lets what it changed settle); the wait of the nearest
    // timed routine or wake; infinity when only input can change anything.
    double SecondsUntilDue() const;
    // Time that passed with nothing to do: the clocks go on, no frame runs.
    void Rest(double realSeconds);
    // Asks for a frame within `realSeconds` of real time; what moves by Update asks every frame it
    // moves.
    void WakeIn(double realSeconds);
    // Work the engine cannot see (network transfers) says how many real seconds until it wants a
    // frame. Returns an id for RemoveWakeSource.
    int AddWakeSource(std::function<double()> secondsUntilDue);
    void RemoveWakeSource(int id);
    // Called, from whichever thread posts, with every posted task, so a host waiting for events
    // wakes.
    void SetPostWaker(std::function<void()> waker);
    // Ambient tweens hold still once no input came for `seconds` of real time; 0 never holds them.
    void SetAmbientRestAfter(double seconds) { ambientRestAfter = seconds; }

    // --- Objects ---
    GameObject& CreateObject(std::string name, GameObject* parent = nullptr);
    void Destroy(GameObject& object);  // at the end of the frame, with its children
    void Destroy(GameObject& object, double seconds);
    void DontDestroyOnLoad(GameObject& object);  // applies to the object's root
    GameObject* Find(std::string_view name) const;  // first active object of that name
    GameObject* Resolve(ObjectId id) const;          // null once destroyed
    Component* ResolveComponent(ComponentId id) const;
    template <class T>
    T* FindObjectOfType() const;  // live component in the loaded scenes, inactive included
    template <class T>
    std::vector<T*> FindObjectsOfType() const;
    // Every live object in creation order.
    std::vector<GameObject*> Objects() const;
    // Active objects in hierarchy order (parents before children, siblings in order).
    std::vector<GameObject*> ActiveHierarchy() const;

    // --- Scenes ---
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Replaces the loaded scene at the end of this frame; an unknown name logs and changes nothing.
    bool LoadScene(std::string_view name);
    // Loads at once; for the host before the first frame and for tests.
    bool LoadSceneNow(std::string_view name);
    const std::string& SceneName() const { return sceneName; }
    bool SceneLoadPending() const { return !pendingScene.empty(); }

    // --- Routines ---
    RoutineId StartRoutine(Routine routine, ComponentId owner, bool stopWhenInactive = true);
    void StopRoutine(RoutineId id);
    void StopRoutinesOf(ComponentId owner);
    // A number no other engine of this process had: tells caches of an old engine apart.
    std::uint64_t Serial() const { return serial; }
    // Calls `action` after `seconds` of game time; cancelled only if `owner` (when given) is destroyed.
    void Invoke(double seconds, std::function<void()> action, ComponentId owner = 0);
    std::size_t RoutineCount() const { return routines.size(); }

    // --- Threads ---
    // Runs `work` on a worker thread; `then` receives its result on the main thread, at the start of
    // a frame.
    template <class R>
    void RunAsync(std::function<R()> work, std::function<void(R)> then);
    void Post(std::function<void()> task);  // thread-safe; runs at the start of the next frame
    // Worker threads still running; their results arrive with the next frame once this is 0.
    int PendingAsync() const { return pendingAsync.load(); }
    // Blocks until every worker has posted its result, so the next frame delivers them all
    // however fast or slow this machine is.
    void WaitForAsync();
    void DrainPosted();
    // Called once per frame right after the posted work, for services that deliver completions
    // (HTTP) on the main thread at one fixed point of the frame. Returns an id for RemoveFramePoll.
    int AddFramePoll(std::function<void()> poll);
    void RemoveFramePoll(int id);

    // --- End of frame ---
    // Calls `hook` last in every frame, after the scene switch (the store commits there); hooks run
    // in the order they were added. Returns an id for RemoveFrameEndHook.
    int AddFrameEndHook(std::function<void()> hook);
    void RemoveFrameEndHook(int id);

    // --- Services installed by the host (store, resources, dialog, analytics, desktop, audio) ---
    Services& GetServices() const { return *services; }
    void SetServices(Services* s) { services = s; }
    bool HasServices() const { return services != nullptr; }

    // Routes each pointer event of a frame to the UI (installed by the render layer).
    void SetPointerDispatcher(std::function<void(const PointerEvent&)> d) { pointerDispatcher = std::move(d); }

    // --- Quitting ---
    void Quit() { quitRequested = true; }
    bool QuitRequested() const { return quitRequested; }
    // Tells every component that the app ends; the host calls it once before shutting down.
    void NotifyApplicationQuit();
    // The window lost (false) or regained (true) the player's attention; active components hear it
    // at the start of the next frame.
    void NotifyFocus(bool focused);

private:
    friend class GameObject;
    friend class Component;

    struct RoutineEntry {
        RoutineId id;
        Routine::Handle handle;
        ComponentId owner;
        bool stopWhenInactive;
        bool stopped = false;
    };

    void AddComponentToObject(GameObject& object, std::unique_ptr<Component> component);
    void ActiveChanged(GameObject& object, bool nowActive);
    void MarkDestroyed(GameObject& object);
    void RunStartAndUpdate();
    bool StepRoutines();  // true when a routine ran
    double RoutineDue(const Routine::promise_type& p) const;
    bool RoutineReady(const Routine::promise_type& p) const;
    void FlushDestroyed();
    void Finalize(GameObject& object);
    void SwitchScene();
    void CollectHierarchy(GameObject* o, std::vector<GameObject*>& out) const;
    static void LogWorkerFailure(std::exception_ptr error);

    Clock clock;
    Random random;
    Input input;
    Camera camera;
    TweenManager tweens;
    Services* services = nullptr;
    std::function<void(const PointerEvent&)> pointerDispatcher;

    std::vector<std::unique_ptr<GameObject>> objects;  // creation order
    std::unordered_map<ObjectId, GameObject*> objectsById;
    std::unordered_map<ComponentId, Component*> componentsById;
    std::uint64_t nextId = 1;
    std::uint64_t hierarchyGeneration = 1;  // bumped by every change of who is active
    bool anyDestroyed = false;

    std::map<std::string, SceneBuilder, std::less<>> scenes;
    std::string sceneName;
    std::string pendingScene;
    int sceneGeneration = 0;

    std::vector<RoutineEntry> routines;
    RoutineId nextRoutineId = 1;
    RoutineId resumingRoutine = 0;  // the routine whose body runs now; stopping it is deferred

    std::vector<std::pair<int, std::function<void()>>> frameEndHooks;
    int nextHookId = 1;

    mutable std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    std::atomic<int> pendingAsync{0};
    std::mutex asyncMutex;
    std::condition_variable asyncDone;
    std::vector<std::pair<int, std::function<void()>>> framePolls;
    std::vector<std::thread> workers;
    std::function<void()> postWaker;  // under postedMutex

    std::vector<std::pair<int, std::function<double()>>> wakeSources;
    double wakeAt;                 // real time of the earliest asked-for frame
    double lastInputAt = 0;        // real time of the latest frame with input
    double ambientRestAfter = 0;   // seconds
    bool frameWorked = false;      // work seen since the last frame ended
    bool workedLastFrame = false;  // the last frame did work

    int targetFrameRate = 60;
    int screenWidth = 720, screenHeight = 1280;
    bool quitRequested = false;
    Engine* previous = nullptr;
    std::uint64_t serial;
};

template <class T>
T* Engine::FindObjectOfType() const {
    for (const auto& o : objects) {
        if (o->destroyed) continue;
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Engine::FindObjectsOfType() const {
    std::vector<T*> out;
    for (const auto& o : objects) {
        if (o->destroyed) continue;
        for (const auto& c : o->components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed) out.push_back(t);
    }
    return out;
}

template <class R>
void Engine::RunAsync(std::function<R()> work, std::function<void(R)> then) {
    ++pendingAsync;
    auto run = [this, work = std::move(work), then = std::move(then)]() mutable {
        try {
            R result = work();
            Post([then = std::move(then), result = std::move(result)]() mutable { then(std::move(result)); });
        } catch (...) {
            // A failing worker must not end the process; its failure is told on the main thread.
            Post([error = std::current_exception()] { LogWorkerFailure(error); });
        }
        // Under the lock, so a waiter cannot miss the last one.
        std::lock_guard lock(asyncMutex);
        --pendingAsync;
        asyncDone.notify_all();
    };
#if defined(__EMSCRIPTEN__)
    // No threads in the browser build: the work runs here; its answer still comes next frame.
    run();
#else
    workers.emplace_back(std::move(run));
#endif
}

}  // namespace engine
