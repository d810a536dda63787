// The 9 x 9 board as one bit a cell, for the rules' hot loops: what is free, what is filled, where
// a shape's cells land, and the 27 lines.
#pragma once

#include <array>
#include <cstdint>

#include "board/BoardRules.h"

namespace BoardBits {

// Bit x * 9 + y is cell (x, y); bits 81 and up stay clear.
using Bits = unsigned __int128;

constexpr int Index(int x, int y) {
    return x * BoardRules::SIZE + y;
}
constexpr Bits Cell(int x, int y) {
    return Bits{1} << Index(x, y);
}
constexpr Bits ALL = (Bits{1} << (BoardRules::SIZE * BoardRules::SIZE)) - 1;

// Bits set. Counted by halves of halves rather than by the library's popcount call, which the
// baseline instruction set leaves out and which costs more than the rest of a rating.
inline int Count64(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
}
inline int Count(Bits b) {
    return Count64(static_cast<std::uint64_t>(b)) + Count64(static_cast<std::uint64_t>(b >> 64));
}

// Rows 0-8 (by y), columns 9-17 (by x), squares 18-26 (square s covers x 3*(s/3).., y 3*(s%3)..).
constexpr std::array<Bits, 27> LINES = [] {
    std::array<Bits, 27> lines{};
    for (int x = 0; x < BoardRules::SIZE; ++x)
        for (int y = 0; y < BoardRules::SIZE; ++y) {
            lines[y] |= Cell(x, y);
            lines[BoardRules::SIZE + x] |= Cell(x, y);
            lines[2 * BoardRules::SIZE + 3 * (x / 3) + y / 3] |= Cell(x, y);
        }
    return lines;
}();

// The cells whose value is EMPTY.
inline Bits Free(const BoardRules::Board& b) {
    Bits bits = 0;
    for (int x = 0; x < BoardRules::SIZE; ++x)
        for (int y = 0; y < BoardRules::SIZE; ++y)
            if (BoardRules::IsFree(b[x][y])) bits |= Cell(x, y);
    return bits;
}
// The cells that count towards a line (IsFilled).
inline Bits Filled(const BoardRules::Board& b) {
    Bits bits = 0;
    for (int x = 0; x < BoardRules::SIZE; ++x)
        for (int y = 0; y < BoardRules::SIZE; ++y)
            if (BoardRules::IsFilled(b[x][y])) bits |= Cell(x, y);
    return bits;
}

// A shape's filled cells with its box's corner at (0, 0), and the box's size.
struct ShapeBits {
    Bits cells = 0;
    int w = 0, h = 0;
};
inline ShapeBits FromShape(const Config::Shape& shape) {
    ShapeBits s;
    s.w = static_cast<int>(shape.size());
    s.h = s.w ? static_cast<int>(shape[0].size()) : 0;
    // A box wider or taller than the board never lies on it, so its cells past the edge are moot.
    for (int x = 0; x < s.w && x < BoardRules::SIZE; ++x)
        for (int y = 0; y < s.h && y < BoardRules::SIZE; ++y)
            if (shape[x][y] >= 1) s.cells |= Cell(x, y);
    return s;
}
// The shape's cells with its box's corner at (x, y); the box must lie on the board.
inline Bits At(const ShapeBits& s, int x, int y) {
    return s.cells << Index(x, y);
}
// Whether the box lies on the board at (x, y).
inline bool OnBoard(const ShapeBits& s, int x, int y) {
    return x >= 0 && y >= 0 && x + s.w <= BoardRules::SIZE && y + s.h <= BoardRules::SIZE;
}

}  // namespace BoardBits
