#include "board/CellModel.h"

#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

using engine::Color;

CellModel& CellModel::Create(engine::Engine& e, engine::GameObject* parent, std::string name, int sortingOrder) {
    auto& o = e.CreateObject(std::move(name), parent);
    auto& sprite = o.AddComponent<engine::Sprite>("Empty");
    sprite.sortingOrder = sortingOrder;
    auto& diamond = e.CreateObject("Diamond", &o);
    diamond.SetLocalPosition({-0.13f, 0.13f, -0.01f});
    auto& gem = diamond.AddComponent<engine::Sprite>("diamond");
    gem.sortingOrder = sortingOrder + 1;
    auto& num = e.CreateObject("Number", &o);
    num.SetLocalPosition({0, 0, -0.01f});
    auto& text = num.AddComponent<engine::Text>();
    text.fontSize = 0.4f;
    text.box = {0.6f, 0.5f};
    text.color = Color::Rgb255(70, 40, 30);
    text.shadow = Color{1, 1, 1, 0.45f};
    text.sortingOrder = sortingOrder + 1;
    auto& cell = o.AddComponent<CellModel>();
    cell.diamondSprite = &gem;
    cell.textNumber = &text;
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

void CellModel::SetGhost(bool isGhost) {
    const Color c = Color::White(isGhost ? 0.6f : 1.0f);
    if (spriteCell) spriteCell->color = c;
    if (isDiamond && diamondSprite) diamondSprite->color = c;
}

void CellModel::SetOverLayer() {
    if (spriteCell) spriteCell->sortingOrder = 1;
    if (diamondSprite) diamondSprite->sortingOrder = 2;
    if (textNumber) textNumber->sortingOrder = 2;
}

void CellModel::SetDiamond(bool hasDiamond) {
    isDiamond = hasDiamond;
    if (diamondSprite) {
        diamondSprite->gameObject().SetActive(hasDiamond);
        if (spriteCell) diamondSprite->color = spriteCell->color.WithAlpha(spriteCell->color.a);
    }
}

Color CellModel::ColorForNumber(int value) {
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
    if (value <= 0) {
        if (textNumber) textNumber->gameObject().SetActive(false);
        return;
    }
    if (textNumber) {
        textNumber->text = std::to_string(value);
        textNumber->gameObject().SetActive(true);
    }
    ApplyNumberColours();
}

void CellModel::ApplyNumberColours() {
    const Color tint = ColorForNumber(number);
    if (spriteCell) spriteCell->color = tint;
    if (!textNumber) return;
    // Dark figures on light tints, light ones on dark tints, so every number reads.
    const float luminance = 0.3f * tint.r + 0.59f * tint.g + 0.11f * tint.b;
    const bool light = luminance > 0.62f;
    textNumber->color = light ? Color::Rgb255(70, 40, 30) : Color::Rgb255(255, 248, 236);
    textNumber->shadow = light ? Color{1, 1, 1, 0.45f} : Color{0.15f, 0.05f, 0.1f, 0.6f};
}

void CellModel::ReduceNumber() {
    --number;
    gameObject().SetLocalScale({1, 1, 1});
    if (number > 0) {
        if (textNumber) textNumber->text = std::to_string(number);
        ApplyNumberColours();
        return;
    }
    if (textNumber) textNumber->gameObject().SetActive(false);
    if (spriteCell) spriteCell->color = Color::White();
    SetSpriteCell("Empty");
    gameObject().SetActive(false);
}

void CellModel::SetActive(bool shown) { gameObject().SetActive(shown); }
