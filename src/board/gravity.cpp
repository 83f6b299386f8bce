// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/gravity.h"

#include <cstdint>

#include "board/cube.h"
#include "screen/globals.h"
#include "screen/view.h"

namespace cubefall {

void Down_All_Cub(int left, int top) {
    using U16 = std::uint16_t;
    const U16 end_x = static_cast<U16>(left + CELL_W * COLS);
    const U16 utop = static_cast<U16>(top);
    for (U16 x = static_cast<U16>(left); x < end_x; x = static_cast<U16>(x + CELL_W)) {
        // From the row below the playfield (never empty) up to row 1: each cube
        // found moves straight down to the lowest gap, so one pass compacts the
        // column and keeps its order.
        for (U16 y = static_cast<U16>(top + CELL_H * ROWS); y > utop; y = static_cast<U16>(y - CELL_H)) {
            if (Getpixel(x + HALF_W, y + HALF_H) != 15) continue;
            U16 y2 = y;
            int c = Getpixel(x + HALF_W, y2 + HALF_H);
            while (c == 15 && y2 > utop) {
                y2 = static_cast<U16>(y2 - CELL_H);
                c = Getpixel(x + HALF_W, y2 + HALF_H);
            }
            if (y2 >= utop && c != 15) {
                Cube cube;
                cube.Init(x, y2, c);
                cube.Hide();
                cube.PutY(y);
                cube.Draw();
            }
        }
    }
}

}  // namespace cubefall
