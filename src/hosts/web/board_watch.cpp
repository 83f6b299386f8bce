// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/board_watch.h"

#include <emscripten.h>

#include "board/cube.h"
#include "screen/view.h"

// clang-format off
EM_JS(void, page_board, (int inverted, unsigned score, int level), { CubefallBoard.changed(inverted !== 0, score, level); });
// clang-format on

namespace cubefall {

// The live score, not the snapshot the schedule takes at each new piece: the
// buzz comes as the line vanishes, and the page's text shows the points as
// soon as a line earns them; the level as the label counts it
// (Cube::DrawCount), as soon as the pause shortens.
void BoardWatch::look() {
    const bool inverted = GetFlag() == 1;
    const std::uint16_t score = Cube::Count;
    const int level = 5 - Cube::Tcount / 2;
    if (told_ && inverted == inverted_ && score == score_ && level == level_) return;
    told_ = true;
    inverted_ = inverted;
    score_ = score;
    level_ = level;
    page_board(inverted ? 1 : 0, score, level);
}

}  // namespace cubefall
