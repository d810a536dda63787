/*
 * Turns queued pointer, key, text and pad events into the state of one frame. BeginFrame drains
 * the queues; the press and release flags it sets last until its next call, while the held flags
 * carry over. Keys and text share a queue, so a focused text field gets its edits in typed order.
 */
#include "platform/engine/Input.h"

namespace engine {

void Input::BeginFrame() {
    // The swap also recycles the previous frame's buffer as the new, emptied queue.
    framePointer.swap(queuedPointer);
    queuedPointer.clear();
    pointerDownThisFrame = pointerUpThisFrame = false;
    for (const auto& e : framePointer) {
        // Wheel events stay readable through FrameEvents but leave the pointer's position and held
        // state alone.
        if (e.phase == PointerPhase::Wheel) continue;
        pointerScreen = e.screen;
        // A press and release in one frame set both flags and leave the pointer not held.
        if (e.phase == PointerPhase::Down) {
            pointerDownThisFrame = true;
            pointerHeld = true;
            pointerDownScreen = e.screen;
        } else if (e.phase == PointerPhase::Up) {
            pointerUpThisFrame = true;
            pointerHeld = false;
        }
    }
    keyDown.fill(false);
    keyUp.fill(false);
    frameEdits.clear();
    // Remembers who had the focus now, as it may move to another field later in the frame.
    editsFor = textFocus;
    for (auto& k : queuedKeys) {
        // Text must leave the loop here: its key is Key::Count, which would index one past the end
        // of the key arrays. Without a focused field the text is dropped.
        if (k.isText) {
            if (textFocus) frameEdits.push_back({TextEdit::Kind::Insert, std::move(k.text)});
            continue;
        }
        // A release still reaches the game, so a key held before the field took the focus lets go.
        if (textFocus && k.down && TypingKey(k.key)) {
            // Space and the letters add no edit, because typed characters come through QueueText.
            if (k.key == Key::Enter) frameEdits.push_back({TextEdit::Kind::Submit, {}});
            if (k.key == Key::Backspace) frameEdits.push_back({TextEdit::Kind::Backspace, {}});
            continue;
        }
        const auto i = Index(k.key);
        // Only a change of state counts, so a repeated down event for a held key is not a new
        // press.
        if (k.down && !keyHeld[i]) keyDown[i] = true;
        if (!k.down && keyHeld[i]) keyUp[i] = true;
        keyHeld[i] = k.down;
    }
    queuedKeys.clear();

    padDown.fill(false);
    padUp.fill(false);
    for (const auto& b : queuedPads) {
        const auto i = PadIndex(b.button);
        if (b.down && !padHeld[i]) padDown[i] = true;
        if (!b.down && padHeld[i]) padUp[i] = true;
        padHeld[i] = b.down;
    }
    queuedPads.clear();
    padRemovedThisFrame = queuedPadRemoved;
    queuedPadRemoved = false;
    // Runs after the queued buttons, so one pressed just before the loss is released too and
    // reports both down and up.
    if (padRemovedThisFrame)
        for (std::size_t i = 0; i < PADS; ++i)
            if (padHeld[i]) padUp[i] = true, padHeld[i] = false;
}

// Keys outside this list, such as Escape, Tab and the arrows, still reach the game while a field
// has the focus.
bool Input::TypingKey(Key k) {
    switch (k) {
        case Key::Enter:
        case Key::Backspace:
        case Key::Space:
        case Key::A:
        case Key::D:
        case Key::W:
        case Key::S: return true;
        default: return false;
    }
}

std::optional<Key> Input::KeyFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, Key> NAMES[] = {
        {"left", Key::Left}, {"right", Key::Right}, {"up", Key::Up}, {"down", Key::Down},
        {"a", Key::A},       {"d", Key::D},         {"w", Key::W},   {"s", Key::S},
        {"space", Key::Space}, {"escape", Key::Escape}, {"enter", Key::Enter}, {"tab", Key::Tab},
        {"f11", Key::F11}, {"backspace", Key::Backspace}};
    for (const auto& [n, k] : NAMES)
        if (n == name) return k;
    return std::nullopt;
}

}  // namespace engine

namespace engine {

std::optional<PadButton> Input::PadFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, PadButton> NAMES[] = {
        {"left", PadButton::Left}, {"right", PadButton::Right}, {"up", PadButton::Up}, {"down", PadButton::Down},
        {"a", PadButton::A},       {"b", PadButton::B},         {"y", PadButton::Y},   {"start", PadButton::Start}};
    for (const auto& [n, b] : NAMES)
        if (n == name) return b;
    return std::nullopt;
}

}  // namespace engine
