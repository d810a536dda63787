// One puzzle piece: a shape drawn as a group of cells that waits in a queue slot, is picked up,
// follows the finger and either flies back or is handed to the board.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "board/Config.h"
#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

class CellModel;

class Block : public engine::Component {
public:
    enum class BLOCKSTATE { QUEUE = 0, SELECT = 1, INBOARD = 2 };
    struct Bounds {
        engine::Vec2 min, max;
    };

    int queueBlockIndex = 0;
    int type = 0;
    const Config::Shape* array = nullptr;
    std::vector<CellModel*> listCellModel;  // x + y*w; null where the shape is empty
    engine::Vec3 originCenterBlockPos;
    int w = 0, h = 0;
    Bounds bounds;
    int xTag = 0, yTag = 0;
    BLOCKSTATE blockState = BLOCKSTATE::QUEUE;

    static constexpr float QUEUE_Y = -4.68f;
    static constexpr int CELL_ORDER = 3;  // held pieces draw above the placed cells

    void setType(int newType, int slot);
    void constructBlock();
    void SetSelection(engine::Vec3 touchPos);
    void SetSelectionPos(engine::Vec3 touchPos);
    // Where the finger holds the piece (its first cell's corner), whatever is drawn while it lifts.
    engine::Vec3 HeldAt() const { return heldAt; }
    // The first cell's corner on the landing the piece would take, or none: the held piece is
    // drawn exactly on it.
    void SetLanding(std::optional<engine::Vec3> firstCell);
    void SetUnSelection();
    bool CheckPointIn(engine::Vec3 point) const;
    // Next frame, the piece lands on its tag cells: `landed` then places it.
    void TagToPos(std::function<void()> landed);
    engine::Vec3 QueuePosition() const;
    // The piece's first shape cell carries a diamond.
    bool HasDiamond() const;
    void SetDiamond(bool on);  // on the first shape cell, when the shape has one there

private:
    void ApplyHeldGeometry(float s);
    engine::Vec3 HeldPosition(engine::Vec3 touchPos) const;  // the piece's corner under a finger
    engine::Vec3 ShownPosition() const;                      // the held place, or its landing
    void SetLift(float lift);  // 0 in the slot, 1 held: how much shadow the cells throw
    engine::Routine UpdateSetSelection();
    engine::Routine UpdateUnSetSelection();
    engine::Routine TagNextFrame(std::function<void()> landed);
    engine::RoutineId transition = 0;
    engine::Vec3 heldAt;
    std::optional<engine::Vec3> landing;
    float heldScale = Config::CELL_SCALE_SMALL;
    bool lifting = false;
};
