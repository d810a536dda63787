/*
 * Records what a suspended coroutine is waiting for and manages the life of its frame. The
 * awaiters resume nothing themselves: they leave the wait kind and the due time or frame in the
 * promise. Whoever holds the handle has to compare these with the clock and resume.
 */
#include "platform/engine/Routine.h"

#include <exception>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/services/Log.h"

namespace engine {

void Routine::promise_type::unhandled_exception() {
    // A failing routine ends alone; the frame goes on.
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine stopped by an exception: ") + e.what());
    } catch (...) {
        Log::Error("Routine stopped by an unknown exception");
    }
}

void Routine::promise_type::TimedAwaiter::await_suspend(std::coroutine_handle<>) const noexcept {
    const Clock& c = Engine::Current().Time();
    p.wait = kind;
    // At clock time 10, a wait of 0.5 gives 10.5, measured on the clock that `kind` selects.
    p.resumeAt = (kind == WaitKind::RealTime ? c.RealTime() : c.Time()) + seconds;
}

void Routine::promise_type::FrameAwaiter::await_suspend(std::coroutine_handle<>) const noexcept {
    p.wait = WaitKind::Frame;
    p.resumeFrame = Engine::Current().Time().FrameCount() + 1;
}

Routine& Routine::operator=(Routine&& o) noexcept {
    if (this != &o) {
        // The old frame is destroyed before the handle is overwritten, or it would leak.
        if (handle) handle.destroy();
        handle = o.handle;
        o.handle = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (handle) handle.destroy();
}

}  // namespace engine
