#include "board/Block.h"

#include <algorithm>
#include <utility>

#include "board/CellModel.h"
#include "board/GameGrainfit.h"
#include "board/PieceColours.h"
#include "board/Scoring.h"
#include "platform/engine/Easing.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

using engine::Vec3;

namespace {
constexpr float S = Config::CELL_SCALE_SMALL * Config::CELL_SIZE;  // a cell's edge in the queue
// Long enough to see the piece rise and settle back, short enough not to lag the finger.
constexpr float LIFT_SECONDS = 0.13f;
constexpr float GLIDE_SECONDS = 0.18f;
// The held piece's shadow falls down-right of each cell, in the cell's own units, the farther the
// higher the piece is lifted.
constexpr engine::Vec3 SHADOW_OFFSET{0.1f, -0.16f, 0.01f};
constexpr float SHADOW_ALPHA = 0.9f;
constexpr float SHADOW_SPREAD = 0.3f;  // the soft edge spreads out past the cell as it rises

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
    lifting = false;
    landing.reset();
    heldScale = Config::CELL_SCALE_SMALL;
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
            cell.SetColour(PieceColours::OfType(newType));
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
        const float t = std::clamp(lift, 0.0f, 1.0f);
        shadow->SetActive(t > 0);
        shadow->SetLocalPosition({SHADOW_OFFSET.x * t, SHADOW_OFFSET.y * t, SHADOW_OFFSET.z});
        shadow->SetLocalScale({1 + SHADOW_SPREAD * t, 1 + SHADOW_SPREAD * t, 1});
        if (auto* picture = shadow->GetComponent<engine::Sprite>())
            picture->color = engine::Color::White(SHADOW_ALPHA * t);
    }
}

// At the held size the cells stand at the board's pitch, so a piece over its landing covers it.
void Block::ApplyHeldGeometry(float s) {
    heldScale = s;
    const float pitch = s * GameGrainfit::PITCH;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (CellModel* c = listCellModel[x + y * w]) {
                c->gameObject().SetLocalScale({s, s, 1});
                c->gameObject().SetLocalPosition({pitch * x + s * 0.5f * Config::CELL_SIZE,
                                                  pitch * y + s * 0.5f * Config::CELL_SIZE, 0});
            }
}

Vec3 Block::HeldPosition(Vec3 touchPos) const {
    const float oy = originCenterBlockPos.y;
    return {touchPos.x - Config::CELL_SIZE * w * 0.5f, oy + (touchPos.y - oy) * 1.3f, 0};
}

// Over a landing the piece sits exactly on it, so the two never show doubled edges.
Vec3 Block::ShownPosition() const {
    return landing ? *landing : heldAt;
}

void Block::SetLanding(std::optional<Vec3> firstCell) {
    landing = firstCell;
    if (blockState == BLOCKSTATE::SELECT && !lifting) gameObject().SetPosition(ShownPosition());
}

void Block::SetSelection(Vec3 touchPos) {
    blockState = BLOCKSTATE::SELECT;
    heldAt = HeldPosition(touchPos);
    landing.reset();
    StopRoutine(transition);
    transition = StartRoutine(UpdateSetSelection());
}

// The piece rises towards the finger and swells a touch past its held size before it settles;
// where the finger goes meanwhile is where it ends.
engine::Routine Block::UpdateSetSelection() {
    lifting = true;
    const Vec3 src = gameObject().Position();
    const float fromScale = heldScale;
    for (float p = 0; p < 1;) {
        p = std::min(1.0f, p + DeltaTime() / LIFT_SECONDS);
        ApplyHeldGeometry(engine::Lerp(fromScale, Config::CELL_SCALE_SELECTION,
                                       engine::Evaluate(engine::Ease::OutBack, p)));
        gameObject().SetPosition(
            engine::Lerp(src, ShownPosition(), engine::Evaluate(engine::Ease::OutQuad, p)));
        SetLift(p);
        if (p < 1) co_await engine::NextFrame{};
    }
    lifting = false;
}

void Block::SetSelectionPos(Vec3 touchPos) {
    heldAt = HeldPosition(touchPos);
    if (!lifting) gameObject().SetPosition(ShownPosition());
}

void Block::SetUnSelection() {
    blockState = BLOCKSTATE::QUEUE;
    lifting = false;
    landing.reset();
    StopRoutine(transition);
    transition = StartRoutine(UpdateUnSetSelection());
}

// Back to the slot with no bounce: it slows as it arrives, the shadow fading under it.
engine::Routine Block::UpdateUnSetSelection() {
    const Vec3 from = gameObject().Position();
    const Vec3 dest = QueuePosition();
    const float fromScale = heldScale;
    for (float p = 0; p < 1;) {
        p = std::min(1.0f, p + DeltaTime() / GLIDE_SECONDS);
        const float t = 1 - (1 - p) * (1 - p) * (1 - p);
        ApplyHeldGeometry(engine::Lerp(fromScale, Config::CELL_SCALE_SMALL, t));
        gameObject().SetPosition(engine::Lerp(from, dest, t));
        SetLift(1 - t);
        if (p < 1) co_await engine::NextFrame{};
    }
    constructBlock();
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
