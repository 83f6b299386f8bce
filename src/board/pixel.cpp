// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/pixel.h"

#include "screen/view.h"

namespace cubefall {

// Samples the screen once and keeps the colour, so GetColor still answers after the cell is
// erased.
void Pixel::Init(int px, int py) {
    x = static_cast<std::int16_t>(px);
    y = static_cast<std::int16_t>(py);
    color = static_cast<std::int16_t>(Getpixel(px, py));
}

}  // namespace cubefall
