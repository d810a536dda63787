/*
 * Assembles small object trees from the engine's UI helpers, each under the parent it is given,
 * and returns a reference for the caller to fill in or add to. Positions inside a widget are
 * relative to that widget, so it can be placed anywhere as one piece.
 */
#include "menus/MenuWidgets.h"

#include <cmath>

#include "core/Palette.h"
#include "menus/ScreenMotion.h"
#include "platform/render/Canvas.h"
#include "platform/render/UiBuild.h"

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;
using namespace engine::ui;

namespace MenuWidgets {

Vec3 Px(float x, float y) { return engine::Canvas::FromTopLeft(x, y); }

Text& Caption(engine::Engine& e, GameObject& parent, const char* name, float size, Vec2 box, Vec3 pos) {
    Text& t = AddLabel(e, &parent, name, "", pos, size, box);
    t.shadow = Color{0, 0, 0, 0.22f};
    return t;
}

Button& RoundButton(engine::Engine& e, GameObject& parent, const char* name, Vec3 pos, float size, Color tint,
                    const char* icon, std::function<void()> onClick) {
    Button& b = AddButton(e, &parent, name, pos, {size, size}, "button_circle", tint, std::move(onClick));
    // Tests the first character, so `icon` may be empty but not null.
    if (*icon) AddSprite(e, &b.gameObject(), std::string(name) + "Icon", icon, {0, 2, 0}, {size * 0.5f, size * 0.5f});
    return b;
}

GameObject& Modal(engine::Engine& e, GameObject& canvas, const char* name) {
    GameObject& panel = e.CreateObject(name, &canvas);
    auto& shade = panel.AddComponent<engine::Sprite>("white");
    // Covers the whole 720 x 1280 reference screen.
    shade.size = Vec2{720, 1280};
    shade.color = {0.03f, 0.02f, 0.1f, 0.6f};
    panel.AddComponent<engine::Panel>();
    return panel;
}

GameObject& Spinner(engine::Engine& e, GameObject& parent, const char* name, Vec3 pos) {
    GameObject& s = e.CreateObject(name, &parent);
    s.SetLocalPosition(pos);
    const Color ink = Palette::INK;
    for (int i = 0; i < 8; ++i) {
        // 0.785398 is an eighth of a turn in radians, which spaces the eight dots evenly.
        const float a = static_cast<float>(i) * 0.785398f;
        // From first to last dot the size grows from 10 to 21.2 and the opacity from 0.25 to 0.88.
        AddSprite(e, &s, std::string(name) + "Dot", "circle_soft", {28 * std::cos(a), 28 * std::sin(a), 0},
                  {10.0f + i * 1.6f, 10.0f + i * 1.6f}, Color{ink.r, ink.g, ink.b, 0.25f + i * 0.09f});
    }
    // Six degrees per 1/60 s step makes one full turn a second.
    s.AddComponent<Rotate>().speed = 6;
    return s;
}

}  // namespace MenuWidgets
