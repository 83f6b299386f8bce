// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program-wide variables shared by the screen layer, the board and the game.
#include <cstdint>

namespace cubefall {

extern std::uint16_t COUNT;    // score snapshot taken at each new piece
extern std::uint16_t D_COUNT;  // inversion and level threshold
extern std::int16_t COLS;      // playfield columns
extern std::int16_t ROWS;      // playfield rows
extern std::int16_t CELL_W;    // cell size in pixels
extern std::int16_t CELL_H;
extern std::int16_t HALF_W;
extern std::int16_t HALF_H;
extern std::int16_t MAX_Y;      // the mirror axis: the screen's last row
extern std::int16_t DELAY_T;    // milliseconds waited after each keyboard poll
extern std::int16_t KEY;        // the key word last peeked
extern std::uint8_t SOUND_OFF;  // non-zero silences every sound of the game

}  // namespace cubefall
