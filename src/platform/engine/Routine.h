// Timed routines written as C++ coroutines: `co_await WaitSeconds{0.5};` inside a member function
// returning Routine. Use member functions or free functions only: a coroutine lambda's captures die
// with the lambda object.
#pragma once

#if defined(__EMSCRIPTEN__)
// Emscripten's libc++ still keeps coroutines under experimental; its clang looks for them there.
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#else
#include <coroutine>
#endif
#include <cstdint>
#include <exception>

namespace engine {

using RoutineId = std::uint64_t;

struct WaitSeconds {  // game seconds, under the time scale
    double seconds;
};
struct WaitRealSeconds {  // real seconds, ignoring the time scale
    double seconds;
};
struct NextFrame {};  // resumes on the next frame

class Routine {
public:
    enum class WaitKind { None, GameTime, RealTime, Frame };

    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;          // clock value at which a timed wait ends
        std::uint64_t resumeFrame = 0;  // frame at which a one-frame wait ends

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct TimedAwaiter {
            promise_type& p;
            WaitKind kind;
            double seconds;
            bool await_ready() const noexcept { return seconds <= 0; }
            void await_suspend(std::coroutine_handle<>) const noexcept;
            void await_resume() const noexcept {}
        };
        struct FrameAwaiter {
            promise_type& p;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept;
            void await_resume() const noexcept {}
        };
        TimedAwaiter await_transform(WaitSeconds w) { return {*this, WaitKind::GameTime, w.seconds}; }
        TimedAwaiter await_transform(WaitRealSeconds w) { return {*this, WaitKind::RealTime, w.seconds}; }
        FrameAwaiter await_transform(NextFrame) { return {*this}; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle(o.handle) { o.handle = nullptr; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    bool Done() const { return !handle || handle.done(); }
    Handle Release() {
        Handle h = handle;
        handle = nullptr;
        return h;
    }

private:
    explicit Routine(Handle h) : handle(h) {}
    Handle handle = nullptr;
};

}  // namespace engine
