// The game's colours, shared by every screen so they stay one coherent theme.
#pragma once

#include "platform/engine/Math.h"

namespace Palette {
using engine::Color;
inline constexpr Color CREAM = Color::Rgb255(255, 244, 222);     // bright text on the dark background
inline constexpr Color LAVENDER = Color::Rgb255(196, 186, 255);  // quiet text
inline constexpr Color INK = Color::Rgb255(58, 46, 120);         // text on light cards
inline constexpr Color GREEN = Color::Rgb255(76, 196, 122);      // go on: play, continue
inline constexpr Color BLUE = Color::Rgb255(92, 140, 240);       // start again, levels
inline constexpr Color ORANGE = Color::Rgb255(246, 160, 70);
inline constexpr Color CORAL = Color::Rgb255(238, 104, 110);
inline constexpr Color VIOLET = Color::Rgb255(120, 108, 220);    // round home and side buttons
inline constexpr Color GOLD = Color::Rgb255(255, 206, 84);       // best scores, rating
inline constexpr Color SHADOW{0.05f, 0.02f, 0.2f, 0.45f};        // under large labels
inline constexpr Color RIM{0.16f, 0.08f, 0.36f, 0.92f};          // the dark edge of outlined labels
inline constexpr Color POINTS_GOLD =
    Color::Rgb255(255, 232, 140);            // points that float up from a clear
inline constexpr float POINTS_RIM = 0.052f;  // the points' rim width, per unit of their font size
}  // namespace Palette
