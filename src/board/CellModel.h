// One drawn cell of the board or of a piece: its sprite, its diamond marker and its level number.
#pragma once

#include <string>
#include <vector>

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
    engine::Sprite* gloss = nullptr;            // shown on numbered cells
    std::vector<engine::Text*> numberRim;       // the numeral's outline
    engine::Sprite* mark = nullptr;             // the colour's mark, made when first shown
    bool isDiamond = false;
    int number = 0;
    int colour = 0;  // PieceColours

    // Makes a cell object the way the cell template does: sprite, hidden diamond and number.
    // `numbered`: also the gloss and the numeral's rim that a level cell shows.
    static CellModel& Create(engine::Engine& engine, engine::GameObject* parent, std::string name, int sortingOrder,
                             bool numbered = false);

    void SetSpriteCell(const std::string& spriteName);
    // Tints the block in `colour` of the player's palette, with its mark in the colour-blind one.
    void SetColour(int value);
    void SetGhost(bool isGhost);
    void SetOverLayer();
    void SetDiamond(bool hasDiamond);
    bool GetHasDiamond() const { return isDiamond; }
    bool isLevelCell() const { return number > 0; }
    void SetNumber(int value);
    engine::Color GetColorWithNumber() const { return ColorForNumber(number); }
    static engine::Color ColorForNumber(int value);
    void ReduceNumber();
    void HideNumber();  // the numeral and its block look go; `number` stays
    void SetActive(bool shown);

protected:
    void Awake() override;

private:
    void ApplyNumberColours();
    void ShowNumberLook(bool shown);
};
