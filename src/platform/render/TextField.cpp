/*
 * Input holds the id of the one component that has the text focus, and a field is focused when
 * that id is its own. Update applies the pending edits to `text`, then compares what the label
 * should show with the `shown` copies and refreshes it on a difference. Other code may therefore
 * assign `text` or `placeholder` directly; the label follows at the next Update.
 */
#include "platform/render/TextField.h"

#include "platform/engine/Engine.h"
#include "platform/engine/Utf8.h"

namespace engine {

// Zero stands for no focus, so a field whose id is still 0 must not match it.
bool TextField::Focused() const {
    return Id() != 0 && engine().GetInput().TextFocus() == Id();
}

void TextField::Focus() {
    if (!IsActive() || Focused()) return;
    Input& input = engine().GetInput();
    // The other field is blurred while it still holds the focus, since Blur does nothing otherwise
    // and its caret would stay until its next Update.
    if (auto* other = dynamic_cast<TextField*>(engine().ResolveComponent(input.TextFocus()))) other->Blur();
    input.SetTextFocus(Id());
    Refresh();
}

void TextField::Blur() {
    if (!Focused()) return;
    engine().GetInput().SetTextFocus(0);
    Refresh();
}

void TextField::SetText(std::string_view value) {
    text = Utf8::Clean(value, maxCodepoints);
    Refresh();
}

void TextField::OnDisable() {
    Blur();
}

void TextField::Apply(const TextEdit& edit) {
    switch (edit.kind) {
        case TextEdit::Kind::Insert: {
            const std::size_t have = Utf8::CountCodepoints(text);
            if (have >= maxCodepoints) return;
            // Only the room left is filled: with 30 of 32 code points held, an insert of 5 adds at
            // most 2.
            const std::string add = Utf8::Clean(edit.text, maxCodepoints - have);
            if (add.empty()) return;
            text += add;
            if (onChange) onChange();
            return;
        }
        case TextEdit::Kind::Backspace:
            if (Utf8::PopBack(text) && onChange) onChange();
            return;
        case TextEdit::Kind::Submit:
            if (onSubmit) onSubmit();
            return;
    }
}

void TextField::Update() {
    const Input& input = engine().GetInput();
    if (input.TextEditsFor() == Id()) {
        // By index: a handler may blur this field or focus another, which ends its share of them.
        const auto& edits = input.TextEdits();
        for (std::size_t i = 0; i < edits.size() && Focused(); ++i) Apply(edits[i]);
    }
    // `shownOnce` forces the first refresh: an empty field without a placeholder equals the
    // initial copies, and the label would keep its own text.
    if (!shownOnce || text != shownText || Focused() != shownFocused || placeholder != shownPlaceholder) Refresh();
}

// Detects a destroyed label by its id, as the pointer alone cannot tell. The id is taken when a
// new pointer is first seen, so the label must be alive then. A saved colour belongs to the
// previous label and is dropped.
Text* TextField::Display() {
    if (!display) return nullptr;
    if (display != displaySeen) {
        displaySeen = display;
        displayId = display->Id();
        ownColor.reset();
    }
    if (engine().ResolveComponent(displayId) != display) {
        display = nullptr;
        displaySeen = nullptr;
        return nullptr;
    }
    return display;
}

void TextField::Refresh() {
    // Text set from outside is held to the same rules as typed text.
    if (!Utf8::IsValid(text) || Utf8::CountCodepoints(text) > maxCodepoints) text = Utf8::Clean(text, maxCodepoints);
    const bool focused = Focused();
    // Recorded before the label is looked up, so a field without one does not refresh on every
    // Update.
    shownText = text;
    shownPlaceholder = placeholder;
    shownFocused = focused;
    shownOnce = true;
    Text* label = Display();
    if (!label) return;
    const bool showPlaceholder = text.empty() && !focused;
    if (showPlaceholder && placeholderColor) {
        // Saved only once: on a repeated refresh the label already has the placeholder's colour,
        // which would otherwise be taken for its own.
        if (!ownColor) ownColor = label->color;
        label->color = *placeholderColor;
    } else if (ownColor) {
        label->color = *ownColor;
        ownColor.reset();
    }
    if (showPlaceholder)
        label->text = placeholder;
    else if (focused)
        label->text = text + std::string(CARET);
    else
        label->text = text;
}

}  // namespace engine
