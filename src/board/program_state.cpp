// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/program_state.h"

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"

namespace cubefall {

namespace {

// Each kept value beside the variable it keeps: the one list of them.
template <class State, class Step>
void EachVariable(State& s, Step step) {
    // The kept field goes first and the live variable second; the step passed in decides which one
    // is written. A variable missing from this list is neither saved nor reset.
    step(s.count, COUNT);
    step(s.d_count, D_COUNT);
    step(s.cols, COLS);
    step(s.rows, ROWS);
    step(s.cell_w, CELL_W);
    step(s.cell_h, CELL_H);
    step(s.half_w, HALF_W);
    step(s.half_h, HALF_H);
    step(s.max_y, MAX_Y);
    step(s.delay_t, DELAY_T);
    step(s.key, KEY);
    step(s.sound_off, SOUND_OFF);
    step(s.bkcolor, Field::bkcolor);
    step(s.xmax, Field::xmax);
    step(s.ymax, Field::ymax);
    step(s.left, Field::left);
    step(s.top, Field::top);
    step(s.right, Field::right);
    step(s.bottom, Field::bottom);
    step(s.cube_count, Cube::Count);
    step(s.cube_tcount, Cube::Tcount);
}

}  // namespace

ProgramState ProgramState::Now() {
    ProgramState s;
    // Copies from the live variables into s, overwriting its zero defaults.
    EachVariable(s, [](auto& kept, const auto& variable) { kept = variable; });
    return s;
}

void ProgramState::Restore() const {
    // The same list run the other way: State is deduced as const here, so the kept values can only
    // be read.
    EachVariable(*this, [](const auto& kept, auto& variable) { variable = kept; });
}

}  // namespace cubefall
