// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Lines of three: around one cube the screen is sampled at the cells up to two
// steps away in the eight directions, and every sampled cell that completes a
// line of three with that cube is erased. Removals raise the score and beep.
#include "board/cube.h"
#include "board/pixel.h"

namespace cubefall {

inline constexpr int kProbes = 16;

// Column and row offsets of the sixteen probes from the centre cube.
inline constexpr int PROBE_OFFSETS[kProbes][2] = {
    {-2, -2}, {0, -2}, {2, -2}, {-1, -1}, {0, -1}, {1, -1}, {-2, 0}, {-1, 0},
    {1, 0},   {2, 0},  {-1, 1}, {0, 1},   {1, 1},  {-2, 2}, {0, 2},  {2, 2},
};

// (a, b, d): when probe a shows the centre's colour, b and d are each tested for
// completing the line with a.
inline constexpr int LINE_TRIPLES[8][3] = {
    {3, 0, 12}, {4, 1, 11}, {5, 2, 10}, {7, 6, 8}, {8, 9, 7}, {10, 13, 5}, {11, 4, 14}, {12, 15, 3},
};

// Samples the neighbourhood of the cube whose cell starts at (x, y) with colour
// c into P[0..15] and marks the probes to erase.
void Init(Pixel* P, int x, int y, int c);
// Erases the cell of probe i if it is marked; n + 1 if it was, else n.
int Hide_Cub(Pixel* P, int i, int n);
// The landing test for a piece; the number of marked probes.
int Del_Cub(Cube& c1, Cube& c2, Cube& c3);
// The same test for one cube.
int Del_a_Cub(Cube& c);
// One sweep over rows 1 to 13; 1 if anything vanished.
int Del_All_Cub(int left, int top);

}  // namespace cubefall
