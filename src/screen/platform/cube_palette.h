// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The colours the cubes are shown in. Besides the game's own there is a set
// of six that players with any of the three kinds of colour blindness can
// tell apart (and from the empty cells' white and the bevels' black):
// chosen by simulating protanopia, deuteranopia and tritanopia (Machado,
// Oliveira and Fernandes 2009, full severity, in linear RGB), every two of
// them, and each from white and black, are at least 21 apart in CIEDE2000,
// for normal sight too. Each bevel (colour + 8) is its cube's colour lighter.
//
// The picture keeps the game's palette indices; only where it is shown are
// the cubes' indices turned into these colours, and only inside the
// playfield's cells, so that the frame, the label and the texts, which use
// the same indices, keep the game's colours.
#include <array>
#include <optional>
#include <string_view>

#include "screen/platform/palette.h"

namespace cubefall {

enum class CubeColours { kOriginal, kDistinct };

std::optional<CubeColours> ParseCubeColours(std::string_view name);  // "original" or "distinct"
const char* CubeColoursName(CubeColours colours);

// The sixteen colours the playfield's cells are shown in: the game's
// palette with the cube colours 1-6 and their bevels 9-14 as chosen.
std::array<Rgb, 16> CellPalette(CubeColours colours);

// The pixels of a picture of `width` x `height` that a cube can paint: the
// cells inside the frame of the playfield, as the game lays it out for that
// screen, less the cells' blank edges, in the upright view and the
// mirrored one together. Nothing of the frame, the label or the texts lies
// inside.
struct CellArea {
    int x, y, w, h;
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};
CellArea CubeCellArea(int width, int height);

}  // namespace cubefall
