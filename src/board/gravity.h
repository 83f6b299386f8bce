// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Gravity: every cube over an empty cell drops until it rests on another cube
// or on the bottom of the playfield, "down" being the logical direction.

namespace cubefall {

void Down_All_Cub(int left, int top);

}  // namespace cubefall
