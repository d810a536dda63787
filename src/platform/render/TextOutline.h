// A label with a dark rim, made of copies of its text drawn just before it, so it reads on any
// background; the rim follows the label's text, size and fade every frame.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class Engine;
class GameObject;
class Text;

class TextOutline : public Component {
  public:
    // A holder object `name`Outline at `pos` with the rim copies and then the label `name` itself,
    // so the rim draws first at the same order; `width` in local units. Returns the label.
    static engine::Text& AddLabel(engine::Engine& e, engine::GameObject* parent,
                                  const std::string& name, const std::string& text,
                                  engine::Vec3 pos, float fontSize, engine::Vec2 box,
                                  engine::Color color, engine::Color rim, float width);
    void Sync();  // copies the label's text, size and fade to the rim now

  protected:
    void Update() override { Sync(); }

  private:
    engine::Text* face = nullptr;
    engine::Color rim;
    std::vector<engine::Text*> copies;
};

}  // namespace engine
