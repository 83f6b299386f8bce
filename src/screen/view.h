// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Start-up of graphics mode and the drawing layer of the board. Every picture
// of the playfield, the cubes and the status label is drawn and read back
// through these primitives; while the view is inverted they mirror each y
// about MAX_Y, so the rules keep working in their own upright coordinates.

namespace cubefall {

// Enters graphics mode and fixes the cell geometry from the screen height.
// When graphics mode cannot be entered it says so on stderr and ends the
// program with kNoGraphicsStatus, before anything touches the record.
void InitGraph();
inline constexpr int kNoGraphicsStatus = 3;

// 1 while the view is inverted (COUNT above D_COUNT), otherwise -1.
int GetFlag();

void Bar(int x1, int y1, int x2, int y2);
void Line(int x1, int y1, int x2, int y2);
int Getpixel(int x, int y);
void Outtextxy(int x, int y, const char* text);

}  // namespace cubefall
