// Plays the board screen through the player's own input: drags pieces with world pointer events
// and runs frames, on a TestWorld with the real GrainfitScene. Its waits are game time, so a world
// set to another frame rate plays the same inputs at the same moments.
#pragma once

#include <optional>

#include "board/Block.h"
#include "board/GameGrainfit.h"
#include "board_screens/BoardView.h"
#include "core/ModePlay.h"
#include "unit/TestWorld.h"

class BoardDriver {
public:
    // Loads the board screen in the given way of play, by default with the tutorial already done.
    explicit BoardDriver(TestWorld& world, std::uint64_t seed = 7, VantroGame::MODE_PLAY mode = VantroGame::MODE_PLAY::grainfit,
                         bool tutorialDone = true, int level = 1);
    GameGrainfit& Game() const { return GameGrainfit::Instance(); }
    Block* Piece(int slot) const;  // the waiting piece of that slot, if any
    BoardView& View() const;
    CellModel& Cell(int x, int y) const { return *View().Cell(x, y); }  // the drawn board cell

    // Where the finger must be for the held piece's first shape cell to sit on [x, y].
    static engine::Vec3 TouchFor(const Block& piece, int x, int y);
    // Picks up the piece of `slot`, drags it over [x, y], lets go and runs `framesAfter` frames
    // (sixtieths of a second; by default enough for the clear animation to end).
    void Drop(int slot, int x, int y, int framesAfter = 40);
    // Presses and releases on the active object `name`; false when there is none.
    bool Tap(const std::string& name);
    // Replaces board and queue: the board as given with what its cells carry, the queue with the
    // given types in slots 0, 1, 2 (a negative type leaves the slot empty).
    void Setup(const BoardRules::Board& board, std::array<int, 3> types, bool diamonds = false,
               const GameGrainfit::CellGrid& cells = {});
    // Runs n sixtieths of a second of game time, in frames of the world's frame rate.
    void Frames(int n) { world.Step(n / 60.0); }

    TestWorld& world;
};

// Chooses a move by a simple rule: the placement that clears most, else the first that fits.
struct BotMove {
    int slot, x, y;
};
std::optional<BotMove> ChooseMove(const GameGrainfit& game);
