/*
 * Moves one brick through integer cells and keeps its drawn parts in step. Update splits a frame
 * into timed steps; each step asks the well whether the brick fits, then drops it, shifts it
 * sideways or starts the lock. The lock ends by calling onStopped, through which the owner
 * continues the game. The corners botLeft and topRight are cached from the part offsets and serve
 * as the floor and wall test, so UpdateCorner has to follow a change of offsets before the next
 * move.
 */
#include "bricks/Brick.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "platform/engine/Engine.h"
#include "platform/render/Renderable.h"

using BrickRules::Cell;
using VantroGame::SoundManager;

namespace {
constexpr double LONG_AGO = -1e9;
constexpr float GHOST_ALPHA = 0.2f, LOCK_ALPHA = 0.6f;
}  // namespace

// Appends parts without removing old ones, so a reused display brick needs DestroyAllPart first.
// RedrawParts reads brickPos and clipRow, which should therefore be set beforehand.
void Brick::SpawnBrick(BrickWell& in, int type, bool shadow) {
    well = &in;
    brickType = std::clamp(type, 0, BrickRules::TYPES - 1);
    isShadow = shadow;
    BrickWell& game = in;
    for (const Cell offset : BrickRules::ShapeOf(brickType)) {
        engine::GameObject& o = game.MakePart(gameObject(), brickType, shadow);
        o.SetLocalScale({1, 1, 1});
        auto* image = o.GetComponentInChildren<engine::Sprite>(true);
        if (image) image->color.a = shadow ? GHOST_ALPHA : 1.0f;
        parts.push_back({offset, &o, image});
    }
    RedrawParts();
    UpdateCorner();
}

void Brick::DestroyAllPart() {
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (it->object) engine().Destroy(*it->object);
    parts.clear();
}

// Resetting leftFirst lets the next press move at once instead of waiting out a repeat delay.
void Brick::StopMoveLeft() {
    leftPress = false;
    leftFirst = true;
}

void Brick::StopMoveRight() {
    rightPress = false;
    rightFirst = true;
}

// At 0.0005 s per row a 1/60 s frame holds 33 steps, enough to cross the visible well, and each
// step still checks for a collision. The flag allows one drop per brick.
void Brick::MoveFlash() {
    if (flashed) return;
    flashed = true;
    SoundManager::Instance().PlaySound("s_fast_down");
    speed = FLASH_SPEED;
}

void Brick::UpdateCorner() {
    if (parts.empty()) return;
    // Seeded from a real part, not from zero, because the offsets left after a clear need not
    // include the pivot.
    botLeft = topRight = parts.front().pos;
    for (const BrickPart& p : parts) {
        botLeft = {std::min(botLeft.x, p.pos.x), std::min(botLeft.y, p.pos.y)};
        topRight = {std::max(topRight.x, p.pos.x), std::max(topRight.y, p.pos.y)};
    }
}

void Brick::UpdateAnchoredPos() {
    gameObject().SetLocalPosition({brickPos.x * BRICK_SIZE, brickPos.y * BRICK_SIZE, 0});
    // The parts are children and move along by themselves; a redraw is needed here just because
    // clipping depends on the brick's row.
    if (clipRow > 0) RedrawParts();
}

void Brick::RedrawParts() {
    for (const BrickPart& p : parts) {
        if (!p.object) continue;
        p.object->SetLocalPosition({p.pos.x * BRICK_SIZE, p.pos.y * BRICK_SIZE, 0});
        // No clip rectangles in the renderer: a part above the well's top is simply not drawn.
        const bool shown = clipRow <= 0 || brickPos.y + p.pos.y < clipRow;
        if (p.object->ActiveSelf() != shown) p.object->SetActive(shown);
    }
}

void Brick::UpdateBrickPos() {
    UpdateAnchoredPos();
    if (well) well->UpdateShadow();
}

std::vector<Cell> Brick::Cells() const {
    std::vector<Cell> cells;
    cells.reserve(parts.size());
    for (const BrickPart& p : parts) cells.push_back(brickPos + p.pos);
    return cells;
}

// Copies normalSpeed, so the spawner has to set that before this runs.
void Brick::Start() {
    speed = normalSpeed;
    lastMoveDownTime = LONG_AGO;
    lastMoveTime = LONG_AGO;
}

// Frame time only decides how many steps this frame makes; each step compares the real-time clock,
// spread evenly over the frame so that fast drops run at the same pace at any frame rate.
void Brick::Update() {
    if (isShadow || !movable || !well) return;
    const BrickWell& game = *well;
    if (!game.IsPlaying()) return;
    engine().WakeIn(0);  // a falling brick moves on real time, every frame
    const engine::Clock& clock = engine().Time();
    const double dt = clock.UnscaledDeltaTime();
    const double end = clock.RealTime();
    // At 0.9 s per row the division floors to 0, and max makes it one step, so side moves and the
    // lock are still checked. The 1e-6 keeps a zero speed from dividing by zero.
    const int steps = std::max(1, static_cast<int>(std::floor(dt / std::max(speed, 1e-6))));
    for (int k = 0; k < steps; ++k) {
        if (!movable) continue;
        // With dt = 0.016 and four steps, the times are end - 0.012, end - 0.008, end - 0.004 and
        // end.
        const double now = end - dt + dt * (k + 1) / steps;
        // CanMove looks at other bricks alone, so the floor here and the walls below are tested
        // through the corners.
        if (brickPos.y + botLeft.y > 0 && game.CanMove(*this, {0, -1})) {
            if (now - lastMoveDownTime > speed) {
                MoveDown(now);
                lastMoveDownTime = now;
            }
        } else if (now - lastMoveTime > LOCK_DELAY) {
            // Moves and turns renew lastMoveTime and so put the lock off. Returning keeps the
            // remaining steps of this frame from starting a second lock.
            StartRoutine(LockSequence());
            return;
        }
        // The first move is immediate, the second follows after 0.2 s and later ones after 0.1 s
        // each. The delay is chosen before leftFirst is cleared, as it depends on it.
        if (leftPress && (leftFirst || now - lastMoveLeftTime > leftSpeed) && brickPos.x + botLeft.x > 0 &&
            game.CanMove(*this, {-1, 0})) {
            leftSpeed = leftFirst ? FIRST_REPEAT : NEXT_REPEAT;
            leftFirst = false;
            MoveLeft(now);
            lastMoveLeftTime = now;
        }
        if (rightPress && (rightFirst || now - lastMoveRightTime > rightSpeed) &&
            brickPos.x + topRight.x < BrickRules::NUM_COL - 1 && game.CanMove(*this, {1, 0})) {
            rightSpeed = rightFirst ? FIRST_REPEAT : NEXT_REPEAT;
            rightFirst = false;
            MoveRight(now);
            lastMoveRightTime = now;
        }
    }
}

void Brick::MoveDown(double now) {
    lastMoveTime = now;
    brickPos.y -= 1;
    UpdateBrickPos();
}

void Brick::MoveLeft(double now) {
    SoundManager::Instance().PlaySound("s_move");
    lastMoveTime = now;
    brickPos.x -= 1;
    UpdateBrickPos();
}

void Brick::MoveRight(double now) {
    SoundManager::Instance().PlaySound("s_move");
    lastMoveTime = now;
    brickPos.x += 1;
    UpdateBrickPos();
}

void Brick::Rotate() {
    if (!movable || !well || !well->CanRotate(*this)) return;
    const BrickWell& game = *well;
    SoundManager::Instance().PlaySound("s_change");
    const Cell oldPos = brickPos;
    std::vector<Cell> oldOffsets;
    for (const BrickPart& p : parts) oldOffsets.push_back(p.pos);
    lastMoveTime = engine().Time().RealTime();

    for (BrickPart& p : parts) p.pos = BrickRules::Turned(p.pos, brickType);
    UpdateCorner();
    // Slides a turn that pokes through a wall back inside. An upright bar at x = 0 turns to
    // offsets -1 to 2, so the pivot moves to 1; at x = 9 it reaches 11 and moves back to 7.
    if (brickPos.x + botLeft.x < 0) brickPos.x -= brickPos.x + botLeft.x;
    if (brickPos.x + topRight.x > BrickRules::NUM_COL - 1) brickPos.x -= brickPos.x + topRight.x - (BrickRules::NUM_COL - 1);
    // CanRotate tested the cells before the slide, so the shifted ones are checked again and the
    // whole turn is undone if they overlap.
    if (!game.CanMove(*this, {0, 0})) {
        brickPos = oldPos;
        for (std::size_t i = 0; i < parts.size(); ++i) parts[i].pos = oldOffsets[i];
        UpdateCorner();
    }
    // The offsets changed, so the parts are placed anew; UpdateBrickPos then passes the new shape
    // on to the ghost.
    RedrawParts();
    UpdateBrickPos();
}

void Brick::SetOpacity(float alpha) {
    for (BrickPart& p : parts)
        if (p.image) p.image->color.a = alpha;
}

engine::Routine Brick::LockSequence() {
    // Cleared before the wait, so Update and Rotate leave the brick alone while it shows the lock.
    // An inactive brick stops here without calling onStopped.
    movable = false;
    if (!gameObject().ActiveInHierarchy()) co_return;
    locking = true;
    SetOpacity(LOCK_ALPHA);
    co_await engine::WaitSeconds{0.2};
    SetOpacity(1.0f);
    locking = false;
    // Runs over a copy, so a callback may change onStopped without upsetting the loop.
    for (auto& stopped : std::vector<std::function<void()>>(onStopped))
        if (stopped) stopped();
}

void Brick::RemovePart(int row) {
    std::vector<std::size_t> hit;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (brickPos.y + parts[i].pos.y == row) hit.push_back(i);
    if (hit.empty() || !well) return;
    BrickWell& game = *well;
    // Erases from the back so the indices still to come stay valid: with hits 1 and 3, erasing 1
    // first would shift 3 to 2.
    for (auto it = hit.rbegin(); it != hit.rend(); ++it) {
        BrickPart& p = parts[*it];
        if (p.object) {
            game.PartCleared(p.object->Position(), brickType);
            engine().Destroy(*p.object);
        }
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    // RemoveBrick destroys this brick's object, so nothing may touch the brick after this call.
    if (parts.empty()) game.RemoveBrick(*this);
}
