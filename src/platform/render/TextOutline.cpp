/*
 * Builds a label from five Text components, four rim copies and the face, under one holder object.
 * Callers change only the returned face, and Sync carries its properties to the copies at each
 * Update. Positions are not carried over, so move the holder, the face's parent, to move the label
 * with its rim.
 */
#include "platform/render/TextOutline.h"

#include <cmath>

#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

namespace engine {

engine::Text& TextOutline::AddLabel(engine::Engine& e, engine::GameObject* parent,
                                    const std::string& name, const std::string& text,
                                    engine::Vec3 pos, float fontSize, engine::Vec2 box,
                                    engine::Color color, engine::Color rim, float width) {
    engine::GameObject& holder = e.CreateObject(name + "Outline", parent);
    holder.SetLocalPosition(pos);
    std::vector<engine::Text*> copies;
    // Four diagonal copies close the rim at the sizes the game uses; each copy costs its whole
    // area again on the software renderer.
    for (int k = 0; k < 4; ++k) {
        // The angles are 45, 135, 225 and 315 degrees; a width of 2 puts the first copy at about
        // (1.41, 1.41).
        const float a = (static_cast<float>(k) + 0.5f) * 3.14159265f / 2;
        auto& copy = e.CreateObject(name + "Rim", &holder);
        copy.SetLocalPosition({width * std::cos(a), width * std::sin(a), 0});
        copies.push_back(&copy.AddComponent<engine::Text>());
    }
    engine::GameObject& o = e.CreateObject(name, &holder);
    auto& face = o.AddComponent<engine::Text>();
    face.text = text;
    face.fontSize = fontSize;
    face.box = box;
    face.color = color;
    auto& outline = o.AddComponent<TextOutline>();
    outline.face = &face;
    outline.rim = rim;
    outline.copies = std::move(copies);
    // Fills the copies at once, as they have no text until the first Sync.
    outline.Sync();
    return face;
}

void TextOutline::Sync() {
    if (!face) return;
    for (engine::Text* t : copies) {
        t->text = face->text;
        t->fontSize = face->fontSize;
        t->box = face->box;
        t->align = face->align;
        t->bold = face->bold;
        t->autoShrink = face->autoShrink;
        t->sortingOrder = face->sortingOrder;
        // Multiplied so the rim fades with the face: a rim alpha of 0.8 under a face at 0.5 gives
        // 0.4.
        t->color = rim.WithAlpha(rim.a * face->color.a);
    }
}

}  // namespace engine
