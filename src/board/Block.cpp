#include "board/Block.h"

#include <algorithm>
#include <utility>

#include "board/CellModel.h"
#include "board/Scoring.h"
#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

using engine::Vec3;

namespace {
constexpr float S = Config::CELL_SCALE_SMALL * Config::CELL_SIZE;  // a cell's edge in the queue
constexpr float TRANSITION = 0.05f;
// The held piece's shadow falls down-right of each cell, in the cell's own units.
constexpr engine::Vec3 SHADOW_OFFSET{0.09f, -0.14f, 0.01f};
}  // namespace

Vec3 Block::QueuePosition() const { return originCenterBlockPos - Vec3{S * w / 2, S * h / 2, 0}; }

void Block::setType(int newType, int slot) {
    queueBlockIndex = slot;
    type = newType;
    originCenterBlockPos = {(slot - 1) * 2.0f, QUEUE_Y, 0};
    array = Config::GetArrayBlockFromType(newType);
    if (!array) array = Config::GetArrayBlockFromType(Config::TYPE_BLOCK_O_VUONG_1X1);
    w = static_cast<int>(array->size());
    h = static_cast<int>((*array)[0].size());
    blockState = BLOCKSTATE::QUEUE;
    StopRoutine(transition);
    for (CellModel* c : listCellModel)
        if (c) engine().Destroy(c->gameObject());
    listCellModel.assign(static_cast<std::size_t>(w * h), nullptr);
    gameObject().SetLocalScale({1, 1, 1});
    gameObject().SetPosition(QueuePosition());
    bounds = {{originCenterBlockPos.x - S * (w + 1) / 2, originCenterBlockPos.y - S * (h + 1) / 2},
              {originCenterBlockPos.x + S * (w + 1) / 2, originCenterBlockPos.y + S * (h + 1) / 2}};
    const bool diamond = Scoring::RollDiamond(engine().Rand());
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            if ((*array)[x][y] < 1) continue;
            CellModel& cell = CellModel::Create(engine(), &gameObject(), "Cell", CELL_ORDER);
            auto& shadow = engine().CreateObject("Shadow", &cell.gameObject());
            shadow.SetLocalPosition(SHADOW_OFFSET);
            auto& picture = shadow.AddComponent<engine::Sprite>("cell_shadow");
            picture.sortingOrder = CELL_ORDER - 1;
            shadow.SetActive(false);
            if (x == 0 && y == 0) cell.SetDiamond(diamond);
            cell.SetSpriteCell("brick");
            listCellModel[x + y * w] = &cell;
        }
    constructBlock();
}

void Block::constructBlock() {
    if (blockState != BLOCKSTATE::QUEUE) return;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (CellModel* c = listCellModel[x + y * w]) {
                c->gameObject().SetLocalScale({0.5f, 0.5f, 1});
                c->gameObject().SetLocalPosition({0.005f * x + (x + 0.5f) * S, 0.005f * y + (y + 0.5f) * S, 0});
            }
}

void Block::SetLift(float lift) {
    for (CellModel* c : listCellModel) {
        if (!c) continue;
        engine::GameObject* shadow = c->gameObject().FindChild("Shadow");
        if (!shadow) continue;
        shadow->SetActive(lift > 0);
        if (auto* picture = shadow->GetComponent<engine::Sprite>()) picture->color = engine::Color::White(std::clamp(lift, 0.0f, 1.0f));
    }
}

void Block::ApplyHeldGeometry(float s) {
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (CellModel* c = listCellModel[x + y * w]) {
                c->gameObject().SetLocalScale({s, s, 1});
                c->gameObject().SetLocalPosition({0.01f * x + s * (x + 0.5f) * Config::CELL_SIZE,
                                                  0.01f * y + s * (y + 0.5f) * Config::CELL_SIZE, 0});
            }
}

void Block::SetSelection(Vec3 touchPos) {
    blockState = BLOCKSTATE::SELECT;
    StopRoutine(transition);
    transition = StartRoutine(UpdateSetSelection(touchPos));
}

engine::Routine Block::UpdateSetSelection(Vec3 touchPos) {
    float p = 0;
    const Vec3 src = gameObject().Position();
    const float oy = originCenterBlockPos.y;
    const Vec3 dest{touchPos.x - Config::CELL_SIZE * w * 0.5f, oy + (touchPos.y - oy) * 1.3f, 0};
    while (p <= 1) {
        p += DeltaTime() / TRANSITION;
        const float t = std::clamp(p, 0.0f, 1.0f);
        // The piece jumps to the finger and swells a touch past its held size before it settles.
        ApplyHeldGeometry(engine::Lerp(Config::CELL_SCALE_SMALL, Config::CELL_SCALE_SELECTION,
                                                engine::Evaluate(engine::Ease::OutBack, t)));
        gameObject().SetPosition(engine::Lerp(src, dest, engine::Evaluate(engine::Ease::OutQuad, t)));
        SetLift(t);
        co_await engine::NextFrame{};
    }
}

void Block::SetSelectionPos(Vec3 touchPos) {
    const float oy = originCenterBlockPos.y;
    const Vec3 now = gameObject().Position();
    gameObject().SetPosition({touchPos.x - Config::CELL_SIZE * w * 0.5f, oy + (touchPos.y - oy) * 1.3f, now.z});
}

void Block::SetUnSelection() {
    blockState = BLOCKSTATE::QUEUE;
    StopRoutine(transition);
    transition = StartRoutine(UpdateUnSetSelection());
}

engine::Routine Block::UpdateUnSetSelection() {
    float p = 0;
    const Vec3 from = gameObject().Position();
    const Vec3 dest = QueuePosition();
    while (p <= 1) {
        p += DeltaTime() / TRANSITION;
        const float t = std::clamp(p, 0.0f, 1.0f);
        ApplyHeldGeometry(engine::Lerp(Config::CELL_SCALE_SELECTION, Config::CELL_SCALE_SMALL,
                                                engine::Evaluate(engine::Ease::OutBack, t)));
        gameObject().SetPosition(engine::Lerp(from, dest, engine::Evaluate(engine::Ease::OutQuad, t)));
        SetLift(1 - t);
        co_await engine::NextFrame{};
    }
}

bool Block::CheckPointIn(Vec3 p) const {
    return p.x >= bounds.min.x && p.x <= bounds.max.x && p.y >= bounds.min.y && p.y <= bounds.max.y;
}

void Block::TagToPos(std::function<void()> landed) {
    StartRoutine(TagNextFrame(std::move(landed)));
}

engine::Routine Block::TagNextFrame(std::function<void()> landed) {
    co_await engine::NextFrame{};
    if (landed) landed();
}

bool Block::HasDiamond() const {
    return !listCellModel.empty() && listCellModel[0] && listCellModel[0]->GetHasDiamond();
}

void Block::SetDiamond(bool on) {
    if (!listCellModel.empty() && listCellModel[0]) listCellModel[0]->SetDiamond(on);
}
