// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every program-wide and class-wide variable of the game in one value: what
// one program leaves behind for the next one that runs in the same process.
#include <cstdint>

namespace cubefall {

struct ProgramState {
    std::uint16_t count = 0, d_count = 0;
    std::int16_t cols = 0, rows = 0, cell_w = 0, cell_h = 0, half_w = 0, half_h = 0, max_y = 0, delay_t = 0, key = 0;
    std::uint8_t sound_off = 0;
    std::int16_t bkcolor = 0, xmax = 0, ymax = 0, left = 0, top = 0, right = 0, bottom = 0;
    std::uint16_t cube_count = 0;
    std::int16_t cube_tcount = 0;

    // The variables as they stand now.
    static ProgramState Now();
    // Sets every variable to this value; a default ProgramState is the
    // program as it was loaded.
    void Restore() const;
};

}  // namespace cubefall
