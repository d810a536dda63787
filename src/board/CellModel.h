// One drawn cell of the board or of a piece: its sprite, its diamond marker and its level number.
#pragma once

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace engine {
class Sprite;
class Text;
class GameObject;
}  // namespace engine

class CellModel : public engine::Component {
public:
    engine::Sprite* diamondSprite = nullptr;
    engine::Text* textNumber = nullptr;
    engine::Sprite* spriteCell = nullptr;
    bool isDiamond = false;
    int number = 0;

    // Makes a cell object the way the cell template does: sprite, hidden diamond and number.
    static CellModel& Create(engine::Engine& engine, engine::GameObject* parent, std::string name, int sortingOrder);

    void SetSpriteCell(const std::string& spriteName);
    void SetGhost(bool isGhost);
    void SetOverLayer();
    void SetDiamond(bool hasDiamond);
    bool GetHasDiamond() const { return isDiamond; }
    bool isLevelCell() const { return number > 0; }
    void SetNumber(int value);
    engine::Color GetColorWithNumber() const { return ColorForNumber(number); }
    static engine::Color ColorForNumber(int value);
    void ReduceNumber();
    void SetActive(bool shown);

protected:
    void Awake() override;

private:
    void ApplyNumberColours();
};
