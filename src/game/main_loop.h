// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The program's entry and its only loop.

namespace cubefall {

// The whole program: counters, graphics, seed, one game, the record check.
// Returns the exit status of a game that ended on its own (0); a quit key ends
// the program from inside the loop with status 1.
int GameMain();
// Plays one game on a freshly drawn playfield, then waits for a key.
void Fun();
// Feeds pieces into the playfield until one cannot enter; returns 0 then.
int Run();

// Puts every program-wide and class-wide variable back to its value at program
// load, so that several games can run one after another in one process.
void ResetProgramState();

}  // namespace cubefall
