// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/board_watch.h"

#include <emscripten.h>

#include "board/cube.h"
#include "screen/view.h"

// clang-format off
EM_JS(void, page_board, (int inverted, unsigned score), { CubefallBoard.changed(inverted !== 0, score); });
// clang-format on

namespace cubefall {

// The live score, not the snapshot the schedule takes at each new piece: the
// buzz comes as the line vanishes.
void BoardWatch::look() {
    const bool inverted = GetFlag() == 1;
    const std::uint16_t score = Cube::Count;
    if (told_ && inverted == inverted_ && score == score_) return;
    told_ = true;
    inverted_ = inverted;
    score_ = score;
    page_board(inverted ? 1 : 0, score);
}

}  // namespace cubefall
