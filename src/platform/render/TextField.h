// A pressable field that takes text typed on the keyboard while it has the focus; a label shows
// the text with a caret, or a placeholder while it is empty and unfocused.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Input.h"
#include "platform/render/Renderable.h"

namespace engine {

class TextField : public Renderable {
public:
    Vec2 size{500, 90};
    std::string text;                  // UTF-8, always valid
    std::size_t maxCodepoints = 32;
    Text* display = nullptr;           // the label that shows text (and a caret while focused)
    std::string placeholder;           // shown (by display) while text is empty and unfocused
    std::optional<Color> placeholderColor;  // the display's colour while the placeholder shows
    std::function<void()> onSubmit;    // Enter
    std::function<void()> onChange;
    bool interactable = true;          // false: a tap does not focus it
    // Takes the focus from any other field; the keyboard's text comes here until Blur.
    void Focus();
    void Blur();
    bool Focused() const;
    Vec2 LocalSize() const override { return size; }
    // Replaces the text (cleaned and cut to the limit) without calling onChange.
    void SetText(std::string_view value);

    static constexpr std::string_view CARET = "|";

protected:
    void Update() override;
    void OnDisable() override;

private:
    void Apply(const TextEdit& edit);
    void Refresh();
    Text* Display();

    ComponentId displayId = 0;
    const Text* displaySeen = nullptr;
    std::optional<Color> ownColor;  // the display's colour before a placeholder tinted it
    // What the display was last made from, so an unchanged field costs a comparison a frame.
    std::string shownText, shownPlaceholder;
    bool shownFocused = false, shownOnce = false;
};

}  // namespace engine
