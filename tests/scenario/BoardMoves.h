// Board-screen moves for scenario tests: a known saved board, and dragging a piece as a finger does.
#pragma once

#include <string>

#include "scenario/GameProcess.h"

// A saved board where every row, column and square holds a blocked cell (nothing ever clears) and
// only three isolated cells are free: [0, 8], [4, 0] and [8, 4].
std::string DeadEndBoard();
// Where the finger goes, in world units ("x y"), to drop a 1 x 1 piece on cell [x, y].
std::string DropPoint(int x, int y);
// Drags the 1 x 1 piece of `slot` onto cell [x, y], lets go and runs `secondsAfter` (by default
// enough for a clear to end; one frame, 1/60 s, is the frame that places the piece).
void DragSingle(GameProcess& g, int slot, int x, int y, float secondsAfter = 0.7f);
// Stores a saved game with its score and diamonds (tutorial done) and opens the board screen.
void StartWithSavedGame(GameProcess& g, const std::string& board, int score, int coin);
