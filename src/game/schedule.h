// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The level and inversion schedule, applied at the start of every new piece.

namespace cubefall {

// Takes the score snapshot that drives the view, speeds the game up every
// hundred points, lets the pile settle in the view now in force and redraws
// the status label.
void SetCount(int left, int top);

}  // namespace cubefall
