// Small helpers that screen builders use to lay out sprites, labels and buttons.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

namespace engine::ui {

// A sprite at a local position; `size` in local units (zero: the frame's own size).
GameObject& AddSprite(Engine& e, GameObject* parent, std::string name, std::string sprite, Vec3 pos, Vec2 size = {},
                      Color color = Color::White(), int order = 0);
// A label centred on `pos` inside `box`.
Text& AddLabel(Engine& e, GameObject* parent, std::string name, std::string text, Vec3 pos, float fontSize, Vec2 box,
               Color color = Color::White(), Text::Align align = Text::Align::Center);
// A button drawn with `sprite` tinted by `tint` (no sprite when empty).
Button& AddButton(Engine& e, GameObject* parent, std::string name, Vec3 pos, Vec2 size, std::string sprite, Color tint,
                  std::function<void()> onClick);

}  // namespace engine::ui
