// Things that draw: sprites from the sheet, text, and the UI's pressable and blocking areas.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/engine/Signal.h"

namespace engine {

class SpriteSheet;
class TextSource;

// Base of everything drawn: an area of local units around the object's origin.
class Renderable : public Component {
public:
    // What the frame's walk makes of it: pictures and text draw, areas only take touches.
    enum class Kind { Sprite, Text, Picture, Area, ScrollArea };
    virtual Kind DrawKind() const { return Kind::Area; }
    bool IsRenderable() const final { return true; }
    int sortingOrder = 0;  // higher draws later within its layer
    Color color = Color::White();
    Vec2 pivot{0.5f, 0.5f};  // which point of the area sits on the object's origin
    virtual Vec2 LocalSize() const = 0;
    Rect LocalRect() const;
    bool UnderCanvas() const;
    // Local units per reference pixel: 1 inside a canvas, 0.01 in the world.
    float UnitsPerPixel() const { return UnderCanvas() ? 1.0f : 0.01f; }
};

// A picture from the sprite sheet; stretched to `size` when given, nine-sliced when the frame is.
class Sprite : public Renderable {
public:
    Sprite() = default;
    explicit Sprite(std::string name) : spriteName(std::move(name)) {}
    Kind DrawKind() const override { return Kind::Sprite; }
    std::string spriteName;
    std::optional<Vec2> size;  // local units; the frame's own size when absent
    bool raycastTarget = false;  // blocks touches to what lies beneath
    void SetSprite(std::string name) { spriteName = std::move(name); }
    Vec2 LocalSize() const override;
};

// A UTF-8 text in the game font, laid out inside `box` (local units).
class Text : public Renderable {
public:
    Kind DrawKind() const override { return Kind::Text; }
    enum class Align { Left, Center, Right };
    std::string text;
    float fontSize = 40;  // local units
    Vec2 box{0, 0};       // zero width: one line, no wrapping
    Align align = Align::Center;
    bool bold = true;
    bool autoShrink = true;  // shrinks the font until the text fits the box
    std::optional<Color> shadow;
    Vec2 LocalSize() const override;

    // Makes the shown text from a key's text, such as by putting a number into it.
    using Format = std::function<std::string(std::string keyText)>;
    // Shows the text `source` has for `key` (through `format` when given), now and again each
    // time the source's texts change, until SetText or the label goes. The source may go first.
    void Translate(std::string key, TextSource& source, Format format = {});
    // Shows `value` as written and forgets any key, so a change of texts leaves it alone.
    void SetText(std::string value);
    // The key the text comes from; empty when the text was written by hand.
    const std::string& Key() const { return key_; }

  private:
    void ShowFrom(const TextSource& source);
    std::string key_;
    Format format_;
    Connection retranslate_;
};

// A pressable area; a press and release inside it calls onClick. onPress and onRelease bracket
// every press, wherever it ends, for controls that act while held.
class Button : public Renderable {
public:
    Vec2 size{200, 80};
    std::function<void()> onClick;
    std::function<void()> onPress;
    std::function<void()> onRelease;
    bool interactable = true;
    int clicks = 0;  // how many presses ended in a click
    Vec2 LocalSize() const override { return size; }
    bool IsPressed() const { return pressed; }

protected:
    friend class UiEvents;
    void Press();
    void Release(bool click);
    void OnDisable() override;

private:
    bool pressed = false;
    Vec3 restScale{1, 1, 1};
};

// An area that blocks touches to what lies beneath (modal overlays, panels).
class Panel : public Renderable {
public:
    Vec2 size{720, 1280};
    // False while its panel closes: neither it nor anything on it takes a touch, which goes to
    // what lies beneath.
    bool touchable = true;
    Vec2 LocalSize() const override { return size; }
};

}  // namespace engine
