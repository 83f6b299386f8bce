// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/program_state.h"

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"

namespace cubefall {

ProgramState ProgramState::Now() {
    ProgramState s;
    s.count = COUNT;
    s.d_count = D_COUNT;
    s.cols = COLS;
    s.rows = ROWS;
    s.cell_w = CELL_W;
    s.cell_h = CELL_H;
    s.half_w = HALF_W;
    s.half_h = HALF_H;
    s.max_y = MAX_Y;
    s.delay_t = DELAY_T;
    s.key = KEY;
    s.sound_off = SOUND_OFF;
    s.bkcolor = Field::bkcolor;
    s.xmax = Field::xmax;
    s.ymax = Field::ymax;
    s.left = Field::left;
    s.top = Field::top;
    s.right = Field::right;
    s.bottom = Field::bottom;
    s.cube_count = Cube::Count;
    s.cube_tcount = Cube::Tcount;
    return s;
}

void ProgramState::Restore() const {
    COUNT = count;
    D_COUNT = d_count;
    COLS = cols;
    ROWS = rows;
    CELL_W = cell_w;
    CELL_H = cell_h;
    HALF_W = half_w;
    HALF_H = half_h;
    MAX_Y = max_y;
    DELAY_T = delay_t;
    KEY = key;
    SOUND_OFF = sound_off;
    Field::bkcolor = bkcolor;
    Field::xmax = xmax;
    Field::ymax = ymax;
    Field::left = left;
    Field::top = top;
    Field::right = right;
    Field::bottom = bottom;
    Cube::Count = cube_count;
    Cube::Tcount = cube_tcount;
}

}  // namespace cubefall
