// One falling brick of four cells: the current brick that falls, turns and locks; a brick lying in
// the well; or one of the two display bricks (ghost and preview). Its cells are integer offsets
// from its pivot cell; the drawn parts follow them and are never read back.
#pragma once

#include <functional>
#include <vector>

#include "bricks/BrickRules.h"
#include "core/VantroSingleton.h"

namespace engine {
class GameObject;
class Sprite;
}  // namespace engine

class Brick;

// What a brick asks of the well it moves in; the game that spawns the brick hands itself over.
class BrickWell {
public:
    // A drawn cell of a brick of `type`, a child of `parent`.
    virtual engine::GameObject& MakePart(engine::GameObject& parent, int type, bool shadow) = 0;
    // Whether bricks fall now (not paused, not over).
    virtual bool IsPlaying() const = 0;
    // Whether `brick` fits moved by `delta` cells.
    virtual bool CanMove(const Brick& brick, BrickRules::Cell delta) const = 0;
    // Whether `brick` may turn where it is.
    virtual bool CanRotate(const Brick& brick) const = 0;
    // The current brick moved: the ghost follows.
    virtual void UpdateShadow() = 0;
    // A cell of a brick of `type` was cleared at `world`.
    virtual void PartCleared(engine::Vec3 world, int type) = 0;
    // `brick` lost its last cell.
    virtual void RemoveBrick(Brick& brick) = 0;

protected:
    ~BrickWell() = default;
};

struct BrickPart {
    BrickRules::Cell pos;                  // offset from the brick's pivot
    engine::GameObject* object = nullptr;  // the drawn cell, a child of the brick
    engine::Sprite* image = nullptr;       // its picture, whose opacity shows the lock
};

class Brick : public engine::Component {
public:
    using Cell = BrickRules::Cell;
    static constexpr float BRICK_SIZE = 42;   // layout units per cell
    static constexpr double LOCK_DELAY = 0.5;  // real seconds a resting brick waits after its last move
    static constexpr double FIRST_REPEAT = 0.2, NEXT_REPEAT = 0.1;  // held side moves
    static constexpr double FLASH_SPEED = 0.0005;                   // seconds per row of a hard drop

    Cell brickPos;
    double speed = 1;        // real seconds per row now
    double normalSpeed = 1;  // the level's seconds per row, set right after spawning
    double leftSpeed = 0, rightSpeed = 0;
    // Real-time seconds; "long ago" at the start, so a new brick moves, or locks, on its first frame.
    double lastMoveDownTime = 0, lastMoveTime = 0, lastMoveLeftTime = 0, lastMoveRightTime = 0;
    int brickType = 0;
    bool movable = true;
    bool leftPress = false, rightPress = false;
    bool leftFirst = true, rightFirst = true;
    std::vector<BrickPart> parts;
    Cell botLeft, topRight;
    bool isShadow = false;
    bool flashed = false;
    int clipRow = 0;  // parts at this row or higher are hidden; 0 shows every row
    std::vector<std::function<void()>> onStopped;
    BrickWell* well = nullptr;  // where the brick lies; set by SpawnBrick

    // Builds the brick's cells of `type` through `in`, which the brick then moves in.
    void SpawnBrick(BrickWell& in, int type, bool shadow);
    void DestroyAllPart();
    void StartMoveLeft() { leftPress = true; }
    void StopMoveLeft();
    void StartMoveRight() { rightPress = true; }
    void StopMoveRight();
    void StartMoveFast() { speed = normalSpeed * 0.01; }
    void StopMoveFast() { speed = normalSpeed; }
    void MoveFlash();
    void Rotate();
    void RemovePart(int row);
    void UpdateCorner();
    engine::Vec2 GetCenter() const { return BrickRules::DisplayCentre(brickType); }
    void UpdateAnchoredPos();
    void UpdateBrickPos();
    void RedrawParts();  // every part at its offset, hidden above `clipRow`
    // The well cells of the parts.
    std::vector<Cell> Cells() const;
    bool Locking() const { return locking; }

protected:
    void Start() override;
    void Update() override;

private:
    void MoveDown(double now);
    void MoveLeft(double now);
    void MoveRight(double now);
    void SetOpacity(float alpha);
    engine::Routine LockSequence();
    bool locking = false;
};
