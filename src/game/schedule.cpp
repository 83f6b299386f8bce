// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/schedule.h"

#include <cstdint>

#include "board/cube.h"
#include "board/gravity.h"
#include "screen/globals.h"

namespace cubefall {

void SetCount(int left, int top) {
    Cube::HideCount();  // in the view that was in force when it was drawn
    COUNT = Cube::Count;
    Cube::put_t(DELAY_T);
    // The threshold stops at the last one that fits in 16 bits (65450) rather
    // than wrapping to a few points, which would throw the schedule off.
    if (D_COUNT + 50 < COUNT && D_COUNT + 100 <= 0xFFFF) {
        D_COUNT = static_cast<std::uint16_t>(D_COUNT + 100);
        if (DELAY_T > 2) {
            DELAY_T = static_cast<std::int16_t>(DELAY_T - 2);
            Cube::put_t(DELAY_T);
        }
    }
    // When the view has just turned over, the pile now reads as hanging from
    // the top, and this carries it to the new bottom.
    Down_All_Cub(left, top);
    Cube::DrawCount();
}

}  // namespace cubefall
