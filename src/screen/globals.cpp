// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/globals.h"

namespace cubefall {

// Constant initialisers: even a static object's constructor that runs before main finds these at
// zero.
std::uint16_t COUNT = 0;
std::uint16_t D_COUNT = 0;
std::int16_t COLS = 0;
std::int16_t ROWS = 0;
std::int16_t CELL_W = 0;
std::int16_t CELL_H = 0;
std::int16_t HALF_W = 0;
std::int16_t HALF_H = 0;
std::int16_t MAX_Y = 0;
std::int16_t DELAY_T = 0;
std::int16_t KEY = 0;
// Eight bits wide: storing 256 leaves 0.
std::uint8_t SOUND_OFF = 0;

}  // namespace cubefall
