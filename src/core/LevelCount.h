// How many levels the game ships: level files run from 1 to LAST_LEVEL, and nothing unlocks past it.
#pragma once

namespace VantroGame {

constexpr int LAST_LEVEL = 46;

}  // namespace VantroGame
