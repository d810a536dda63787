// Touch, mouse and keyboard input of one frame. The host queues events; the engine applies them at
// the start of each frame, so polling sees the presses and releases that happened since the last one.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

// F11 also stands for Alt+Enter: both toggle full screen.
enum class Key { Left, Right, Up, Down, A, D, W, S, Space, Escape, Enter, Tab, F11, Count };
// A game controller's buttons as the game sees them; the host maps sticks onto the d-pad ones.
enum class PadButton { Left, Right, Up, Down, A, B, Y, Start, Count };
enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
    PointerPhase phase;
    Vec2 screen;  // reference pixels, origin top-left
};

class Input {
public:
    void QueuePointer(PointerEvent e) { queuedPointer.push_back(e); }
    void QueueKey(Key key, bool down) { queuedKeys.push_back({key, down}); }
    // Moves the queued events into this frame's state.
    void BeginFrame();

    const std::vector<PointerEvent>& FrameEvents() const { return framePointer; }
    bool GetPointerDown() const { return pointerDownThisFrame; }  // pressed during this frame
    bool GetPointer() const { return pointerHeld; }               // held at the end of the events
    bool GetPointerUp() const { return pointerUpThisFrame; }      // released during this frame
    Vec2 PointerScreen() const { return pointerScreen; }  // after the frame's last event
    // Where this frame's last press happened: a slow frame can hold a press and the moves after it.
    Vec2 PointerDownScreen() const { return pointerDownScreen; }
    // Set by the UI when the current press started on one of its elements.
    bool PointerOverUi() const { return pointerOverUi; }
    void SetPointerOverUi(bool over) { pointerOverUi = over; }

    bool GetKeyDown(Key k) const { return keyDown[Index(k)]; }
    bool GetKey(Key k) const { return keyHeld[Index(k)]; }
    bool GetKeyUp(Key k) const { return keyUp[Index(k)]; }

    static std::optional<Key> KeyFromName(std::string_view name);

    // Game controllers: any connected pad counts as one.
    void QueuePad(PadButton button, bool down) { queuedPads.push_back({button, down}); }
    // A pad went away: its held buttons are released and the frame reports the loss.
    void QueuePadRemoved() { queuedPadRemoved = true; }
    bool GetPadDown(PadButton b) const { return padDown[PadIndex(b)]; }
    bool GetPad(PadButton b) const { return padHeld[PadIndex(b)]; }
    bool GetPadUp(PadButton b) const { return padUp[PadIndex(b)]; }
    bool PadRemovedThisFrame() const { return padRemovedThisFrame; }
    static std::optional<PadButton> PadFromName(std::string_view name);

private:
    static constexpr std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
    struct KeyEvent {
        Key key;
        bool down;
    };
    std::vector<PointerEvent> queuedPointer, framePointer;
    std::vector<KeyEvent> queuedKeys;
    bool pointerDownThisFrame = false, pointerUpThisFrame = false, pointerHeld = false;
    bool pointerOverUi = false;
    Vec2 pointerScreen{}, pointerDownScreen{};
    static constexpr std::size_t KEYS = static_cast<std::size_t>(Key::Count);
    std::array<bool, KEYS> keyDown{}, keyHeld{}, keyUp{};

    static constexpr std::size_t PadIndex(PadButton b) { return static_cast<std::size_t>(b); }
    struct PadEvent {
        PadButton button;
        bool down;
    };
    std::vector<PadEvent> queuedPads;
    bool queuedPadRemoved = false, padRemovedThisFrame = false;
    static constexpr std::size_t PADS = static_cast<std::size_t>(PadButton::Count);
    std::array<bool, PADS> padDown{}, padHeld{}, padUp{};
};

}  // namespace engine
