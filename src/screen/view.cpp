// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/view.h"

#include <cstdio>

#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/program.h"

namespace cubefall {

namespace {
// Starts graphics mode, sizes the board's cells, and sends drawing and pixel reads through one
// mirroring of y.
int Mirror(int y) { return GetFlag() == 1 ? MAX_Y - y : y; }
}  // namespace

void InitGraph() {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    const int result = graphresult();
    if (result != grOk) {
        std::fprintf(stderr, "cubefall: cannot start graphics mode: %s\n", grapherrormsg(result).c_str());
        exit_program(kNoGraphicsStatus);
    }
    MAX_Y = static_cast<std::int16_t>(getmaxy());
    CELL_W = CELL_H = 26;
    HALF_W = HALF_H = 13;
    COLS = 7;
    ROWS = 14;
    // Fourteen rows of 26 take 364 pixels; of 20, only 280.
    if (MAX_Y <= 350) {  // low screens: shorter cells so fourteen rows still fit
        CELL_H = 20;
        HALF_H = 10;
    }
}

int GetFlag() { return COUNT > D_COUNT ? 1 : -1; }

// Mirroring turns the corners' order round: with MAX_Y 479, y 10 and 30 become 469 and 449, so bar
// gets the greater y first.
void Bar(int x1, int y1, int x2, int y2) { bar(x1, Mirror(y1), x2, Mirror(y2)); }
void Line(int x1, int y1, int x2, int y2) { line(x1, Mirror(y1), x2, Mirror(y2)); }
int Getpixel(int x, int y) { return getpixel(x, Mirror(y)); }
void Outtextxy(int x, int y, const char* text) { outtextxy(x, Mirror(y), text); }

}  // namespace cubefall
