// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pixels.h"

#include "screen/platform/font8x8.h"

namespace cubefall::testing {

// Finds the character cell under a pixel and tests its font bit, leftmost highest: at size 2, 19
// pixels in is the second character's column 1, mask 0x40.
bool TextPixel(int x, int y, int x0, int y0, std::string_view text, int size) {
    const int dx = x - x0, dy = y - y0, cell = 8 * size;
    if (dx < 0 || dy < 0 || dx >= cell * static_cast<int>(text.size()) || dy >= cell) return false;
    const Glyph& g = glyph_for(static_cast<unsigned char>(text[static_cast<std::size_t>(dx / cell)]));
    return (g[static_cast<std::size_t>(dy / size)] & (0x80 >> ((dx % cell) / size))) != 0;
}

}  // namespace cubefall::testing
