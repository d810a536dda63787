// The block puzzle's piece colours: which colour each shape wears, its tint in the normal and the
// colour-blind palette, the mark that tells colours apart without hue, and how colours are saved.
#pragma once

#include <array>
#include <string>

#include "board/BoardRules.h"
#include "platform/engine/Math.h"

namespace PieceColours {

constexpr int DEFAULT = 0;  // the plain cream block: a cell saved before colours existed
constexpr int COUNT = 8;    // DEFAULT and seven shape colours

using Grid = std::array<std::array<int, BoardRules::SIZE>, BoardRules::SIZE>;  // [x][y]

int OfType(int type);  // the colour a shape wears; DEFAULT for an unknown type
// The tint multiplied into the block tile; out-of-range colours tint as DEFAULT.
engine::Color Tint(int colour, bool colourBlind);
// The sprite drawn on a block in the colour-blind palette; empty for DEFAULT.
const char* Mark(int colour);

// Colours of the occupied cells, appended after the board's own save text so an older reader,
// which stops after the board, still reads it.
std::string ToSaveText(const BoardRules::Board& board, const Grid& colours);
// The colours saved after the board; DEFAULT where none were saved, unknown or on a free cell.
Grid FromSaveText(const std::string& text, const BoardRules::Board& board);

bool ColourBlind();  // the player's palette setting
void SetColourBlind(bool on);

}  // namespace PieceColours
