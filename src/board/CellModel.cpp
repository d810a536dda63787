/*
 * Builds and recolours one drawn cell from a block sprite and child objects for the diamond, the
 * numeral and, on numbered cells, a gloss and an outline. Create makes these parts first and then
 * adds the CellModel that holds pointers to them; the colour mark is made later, by SetColour. Two
 * sources write the same block colour: SetColour and SetGhost use the palette value, SetNumber and
 * ReduceNumber use the number, so the last call wins. Part pointers may be null and are tested
 * before use.
 */
#include "board/CellModel.h"

#include <cmath>

#include "board/PieceColours.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

using engine::Color;

CellModel& CellModel::Create(engine::Engine& e, engine::GameObject* parent, std::string name, int sortingOrder,
                             bool numbered) {
    auto& o = e.CreateObject(std::move(name), parent);
    auto& sprite = o.AddComponent<engine::Sprite>("Empty");
    sprite.sortingOrder = sortingOrder;
    // Light on the top of a tinted level block, then the numeral's dark rim, both before the
    // numeral itself so they draw beneath it at the same order.
    engine::Sprite* shine = nullptr;
    // Collected here because the CellModel that will hold them is added only at the end.
    std::vector<engine::Text*> rimTexts;
    if (numbered) {
        auto& gloss = e.CreateObject("Gloss", &o);
        gloss.SetLocalPosition({0, 0, -0.005f});
        shine = &gloss.AddComponent<engine::Sprite>("cell_gloss");
        shine->sortingOrder = sortingOrder;
        gloss.SetActive(false);
    }
    // One parent for all the copies, so that a single switch shows or hides the whole outline.
    engine::GameObject* rims = numbered ? &e.CreateObject("NumberRim", &o) : nullptr;
    if (rims) rims->SetLocalPosition({0, 0, -0.01f});
    for (int k = 0; rims && k < 8; ++k) {
        // Eight copies at steps of 45 degrees, each 0.028 from the centre: k = 2 sits straight
        // above at (0, 0.028).
        const float a = static_cast<float>(k) * 3.14159265f / 4;
        auto& copy = e.CreateObject("NumberRimCopy", rims);
        copy.SetLocalPosition({0.028f * std::cos(a), 0.028f * std::sin(a), 0});
        auto& t = copy.AddComponent<engine::Text>();
        // Font size and box must equal those of the numeral below, or the outline would not follow
        // its glyphs.
        t.fontSize = 0.44f;
        t.box = {0.6f, 0.5f};
        t.sortingOrder = sortingOrder + 1;
        rimTexts.push_back(&t);
    }
    if (rims) rims->SetActive(false);
    auto& diamond = e.CreateObject("Diamond", &o);
    diamond.SetLocalPosition({-0.13f, 0.13f, -0.01f});
    auto& gem = diamond.AddComponent<engine::Sprite>("diamond");
    gem.sortingOrder = sortingOrder + 1;
    auto& num = e.CreateObject("Number", &o);
    num.SetLocalPosition({0, 0, -0.01f});
    auto& text = num.AddComponent<engine::Text>();
    text.fontSize = 0.44f;
    text.box = {0.6f, 0.5f};
    text.color = Color::Rgb255(70, 40, 30);
    text.shadow = Color{1, 1, 1, 0.45f};
    text.sortingOrder = sortingOrder + 1;
    // Added after the Sprite on the same object, which Awake looks up.
    auto& cell = o.AddComponent<CellModel>();
    cell.diamondSprite = &gem;
    cell.textNumber = &text;
    cell.gloss = shine;
    cell.numberRim = std::move(rimTexts);
    diamond.SetActive(false);
    num.SetActive(false);
    return cell;
}

void CellModel::Awake() {
    isDiamond = false;
    number = 0;
    spriteCell = gameObject().GetComponent<engine::Sprite>();
}

void CellModel::SetSpriteCell(const std::string& spriteName) {
    if (spriteCell) spriteCell->SetSprite(spriteName);
}

void CellModel::SetColour(int value) {
    colour = value;
    const bool safe = PieceColours::ColourBlind();
    // The current alpha is kept, so recolouring a ghost leaves it a ghost.
    const float alpha = spriteCell ? spriteCell->color.a : 1.0f;
    if (spriteCell) spriteCell->color = PieceColours::Tint(value, safe).WithAlpha(alpha);
    const std::string name = safe ? PieceColours::Mark(value) : "";
    // No mark to show: one made earlier is hidden, not destroyed, and is used again by a later
    // call.
    if (name.empty()) {
        if (mark) mark->gameObject().SetActive(false);
        return;
    }
    if (!mark) {
        auto& o = engine().CreateObject("Mark", &gameObject());
        o.SetLocalPosition({0.1f, -0.1f, -0.008f});
        o.SetLocalScale({0.36f, 0.36f, 1});
        mark = &o.AddComponent<engine::Sprite>(name);
        // Takes the block's order as it is now, so a mark first made after SetOverLayer still
        // lands on the raised layer.
        mark->sortingOrder = spriteCell ? spriteCell->sortingOrder : 0;
    }
    mark->SetSprite(name);
    // Dark on every tint, so the shape reads whatever the hue.
    mark->color = Color{0.12f, 0.08f, 0.14f, 0.72f * alpha};
    mark->gameObject().SetActive(true);
}

void CellModel::SetGhost(bool isGhost) {
    const float alpha = isGhost ? 0.6f : 1.0f;
    const Color c = Color::White(alpha);
    if (spriteCell) spriteCell->color = PieceColours::Tint(colour, PieceColours::ColourBlind()).WithAlpha(alpha);
    // For a ghost this is 0.72 * 0.6 = 0.432, the same product SetColour uses, so the two can be
    // called in either order.
    if (mark) mark->color.a = 0.72f * alpha;
    if (isDiamond && diamondSprite) diamondSprite->color = c;
}

// Replaces the orders given at Create with fixed ones, keeping the diamond, numeral and rim one
// step above the block.
void CellModel::SetOverLayer() {
    if (spriteCell) spriteCell->sortingOrder = 1;
    if (gloss) gloss->sortingOrder = 1;
    if (diamondSprite) diamondSprite->sortingOrder = 2;
    if (mark) mark->sortingOrder = 1;
    if (textNumber) textNumber->sortingOrder = 2;
    for (engine::Text* t : numberRim) t->sortingOrder = 2;
}

void CellModel::SetDiamond(bool hasDiamond) {
    isDiamond = hasDiamond;
    if (diamondSprite) {
        diamondSprite->gameObject().SetActive(hasDiamond);
        if (spriteCell) diamondSprite->color = spriteCell->color.WithAlpha(spriteCell->color.a);
    }
}

Color CellModel::ColorForNumber(int value) {
    // Only 2 to 6 have tints of their own; 1 and anything above 6 take the default.
    switch (value) {
        case 2: return Color::Rgb255(229, 199, 163);
        case 3: return Color::Rgb255(228, 158, 126);
        case 4: return Color::Rgb255(155, 158, 150);
        case 5: return Color::Rgb255(203, 115, 110);
        case 6: return Color::Rgb255(170, 75, 137);
        default: return Color::Rgb255(0, 255, 0);
    }
}

void CellModel::SetNumber(int value) {
    number = value;
    // The value is stored even when it is 0 or less, so isLevelCell turns false along with the
    // hidden numeral.
    if (value <= 0) {
        HideNumber();
        return;
    }
    if (textNumber) {
        textNumber->text = std::to_string(value);
        textNumber->gameObject().SetActive(true);
    }
    ShowNumberLook(true);
    // Has to follow the change of text, because the rim copies take their text from the numeral.
    ApplyNumberColours();
}

void CellModel::HideNumber() {
    if (textNumber) textNumber->gameObject().SetActive(false);
    ShowNumberLook(false);
}

void CellModel::ShowNumberLook(bool shown) {
    if (gloss) gloss->gameObject().SetActive(shown);
    // The parent of any copy is the shared NumberRim object. The list is empty for cells made
    // without `numbered`.
    if (!numberRim.empty()) numberRim.front()->gameObject().Parent()->SetActive(shown);
}

void CellModel::ApplyNumberColours() {
    const Color tint = ColorForNumber(number);
    if (spriteCell) spriteCell->color = tint;
    if (!textNumber) return;
    // A light numeral with a rim in a deep shade of the block's own colour reads on every tint.
    textNumber->color = Color::Rgb255(255, 252, 244);
    textNumber->shadow = Color{0.05f, 0.02f, 0.05f, 0.35f};
    // About a third of the tint: for the number 2, red 229 becomes 73.
    const Color rim{tint.r * 0.32f, tint.g * 0.32f, tint.b * 0.32f, 0.95f};
    for (engine::Text* t : numberRim) {
        t->text = textNumber->text;
        t->color = rim;
    }
}

// Takes one hit off. From 3 the cell shows 2 in a new tint; from 1 it drops to 0 and the whole
// object is switched off.
void CellModel::ReduceNumber() {
    --number;
    gameObject().SetLocalScale({1, 1, 1});
    if (number > 0) {
        if (textNumber) textNumber->text = std::to_string(number);
        ApplyNumberColours();
        return;
    }
    // Besides hiding, the block goes back to a white "Empty" sprite, so no old tint remains if the
    // object is shown again; that takes a SetActive(true).
    HideNumber();
    if (spriteCell) spriteCell->color = Color::White();
    SetSpriteCell("Empty");
    gameObject().SetActive(false);
}

void CellModel::SetActive(bool shown) { gameObject().SetActive(shown); }
