// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The player's controls during a fall: one look at the keyboard per call.
#include "board/cube.h"

namespace cubefall {

// Acts on at most one waiting key: move, turn, recolour or drop the piece
// (c2 is its middle cube), silence the game, or quit.
int Rotate(Cube& c1, Cube& c2, Cube& c3);

}  // namespace cubefall
