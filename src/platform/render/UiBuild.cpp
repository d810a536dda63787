/*
 * Shortcuts that create an object under `parent`, place it, and add and fill its components.
 * AddSprite returns the object, while the other two return the component, ready for further
 * settings.
 */
#include "platform/render/UiBuild.h"

namespace engine::ui {

GameObject& AddSprite(Engine& e, GameObject* parent, std::string name, std::string sprite, Vec3 pos, Vec2 size,
                      Color color, int order) {
    GameObject& o = e.CreateObject(std::move(name), parent);
    o.SetLocalPosition(pos);
    auto& s = o.AddComponent<Sprite>(std::move(sprite));
    // Unless both sides are positive, the sprite keeps the size it was constructed with.
    if (size.x > 0 && size.y > 0) s.size = size;
    s.color = color;
    s.sortingOrder = order;
    return o;
}

Text& AddLabel(Engine& e, GameObject* parent, std::string name, std::string text, Vec3 pos, float fontSize, Vec2 box,
               Color color, Text::Align align) {
    GameObject& o = e.CreateObject(std::move(name), parent);
    o.SetLocalPosition(pos);
    auto& t = o.AddComponent<Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.box = box;
    t.color = color;
    t.align = align;
    return t;
}

Button& AddButton(Engine& e, GameObject* parent, std::string name, Vec3 pos, Vec2 size, std::string sprite, Color tint,
                  std::function<void()> onClick) {
    GameObject& o = e.CreateObject(std::move(name), parent);
    o.SetLocalPosition(pos);
    // An empty sprite name makes a button without a picture, and `tint` is then unused. Otherwise
    // picture and button get the same size, so the pressable area matches what is drawn.
    if (!sprite.empty()) {
        auto& s = o.AddComponent<Sprite>(std::move(sprite));
        s.size = size;
        s.color = tint;
    }
    auto& b = o.AddComponent<Button>();
    b.size = size;
    b.onClick = std::move(onClick);
    return b;
}

}  // namespace engine::ui
