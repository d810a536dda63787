// The pieces the home screen and its panels are made of: round buttons, captions, modal shades
// and the loading indicator.
#pragma once

#include <functional>

#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

namespace MenuWidgets {

// A point given in reference pixels from the screen's top-left corner.
engine::Vec3 Px(float x, float y);
// An empty label with the soft shadow captions carry on buttons.
engine::Text& Caption(engine::Engine& e, engine::GameObject& parent, const char* name, float size, engine::Vec2 box,
                      engine::Vec3 pos = {0, 2, 0});
// A round button with an icon (none when `icon` is empty).
engine::Button& RoundButton(engine::Engine& e, engine::GameObject& parent, const char* name, engine::Vec3 pos,
                            float size, engine::Color tint, const char* icon, std::function<void()> onClick);
// A full-screen shade that blocks touches to the screen beneath; panels go under it.
engine::GameObject& Modal(engine::Engine& e, engine::GameObject& canvas, const char* name);
// Eight soft dots on a ring that turns, fading round it.
engine::GameObject& Spinner(engine::Engine& e, engine::GameObject& parent, const char* name, engine::Vec3 pos);

}  // namespace MenuWidgets
