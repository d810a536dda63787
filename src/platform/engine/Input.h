// Touch, mouse and keyboard input of one frame. The host queues events; the engine applies them at
// the start of each frame, so polling sees the presses and releases that happened since the last one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace engine {

// F11 also stands for Alt+Enter: both toggle full screen.
enum class Key { Left, Right, Up, Down, A, D, W, S, Space, Escape, Enter, Tab, F11, Backspace, Count };
// A game controller's buttons as the game sees them; the host maps sticks onto the d-pad ones.
enum class PadButton { Left, Right, Up, Down, A, B, Y, Start, Count };
// Wheel: the mouse wheel turned over `screen`; it neither presses nor moves the pointer.
enum class PointerPhase { Down, Move, Up, Wheel };

struct PointerEvent {
    PointerPhase phase;
    Vec2 screen;       // reference pixels, origin top-left
    float wheel = 0;   // Wheel only: notches, positive away from the player (scrolls up)
};

// What the focused text field receives this frame, in the order it was typed.
struct TextEdit {
    enum class Kind { Insert, Backspace, Submit };
    Kind kind;
    std::string text;  // Insert only: as typed, not yet checked
};

class Input {
public:
    void QueuePointer(PointerEvent e) { queuedPointer.push_back(e); }
    void QueueWheel(Vec2 screen, float notches) { queuedPointer.push_back({PointerPhase::Wheel, screen, notches}); }
    void QueueKey(Key key, bool down) { queuedKeys.push_back({key, down, false, {}}); }
    // Text typed on the keyboard (UTF-8); only a focused text field takes it.
    void QueueText(std::string_view utf8) { queuedKeys.push_back({Key::Count, true, true, std::string(utf8)}); }
    // Moves the queued events into this frame's state.
    void BeginFrame();
    // Whether any event waits for the next frame.
    bool HasQueued() const {
        return !queuedPointer.empty() || !queuedKeys.empty() || !queuedPads.empty() ||
               queuedPadRemoved;
    }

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

    // --- Text entry ---
    // The text field that takes typed text, 0 when none; fields set it as they gain and lose focus.
    // While one has it, Enter and Backspace become its edits and the keys that type (Space, A, D,
    // W, S) reach nobody else, so typing never works the menus or the game.
    std::uint64_t TextFocus() const { return textFocus; }
    void SetTextFocus(std::uint64_t field) { textFocus = field; }
    // This frame's edits and the field that had the focus when they were taken.
    const std::vector<TextEdit>& TextEdits() const { return frameEdits; }
    std::uint64_t TextEditsFor() const { return editsFor; }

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
    static bool TypingKey(Key k);
    struct KeyEvent {
        Key key;
        bool down;
        bool isText;
        std::string text;
    };
    std::vector<PointerEvent> queuedPointer, framePointer;
    std::vector<KeyEvent> queuedKeys;  // keys and typed text, in the order they came
    std::vector<TextEdit> frameEdits;
    std::uint64_t textFocus = 0, editsFor = 0;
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
