// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 8x8 bitmap font that text on the screen is drawn in.
#include <array>
#include <cstdint>

namespace cubefall {

// One glyph: eight rows, top row first; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph of a character. Every printable ASCII character (0x20 to 0x7E) has
// its own; anything else is drawn as a hollow box so that it stays visible.
const Glyph& glyph_for(unsigned char c);

}  // namespace cubefall
