// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Chance for new pieces: a column and colours drawn from the fixed generator.

namespace cubefall {

// A number from 0 to n - 1.
int random(int n);
// Seeds the generator from the clock; once, at start-up.
void randomize();

}  // namespace cubefall
