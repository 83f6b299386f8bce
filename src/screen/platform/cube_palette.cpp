// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/cube_palette.h"

#include <algorithm>

namespace cubefall {

namespace {

// Blue, green, grey-teal, dark red, pink-violet and orange, in the order of
// the game's colours 1 to 6 they stand for.
constexpr std::array<Rgb, 6> kDistinct = {{
    {0x01, 0x44, 0xD2},
    {0x00, 0xFC, 0x54},
    {0x86, 0xA8, 0x98},
    {0x7B, 0x1D, 0x05},
    {0xC4, 0x88, 0xD9},
    {0xC8, 0x61, 0x00},
}};

// A bevel is its cube's colour a third of the way to white, as the game's
// bright colours are to its plain ones.
Rgb Lighter(Rgb c) {
    const auto up = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(v + (255 - v) / 3);
    };
    return {up(c.r), up(c.g), up(c.b)};
}

}  // namespace

std::optional<CubeColours> ParseCubeColours(std::string_view name) {
    if (name == "original") return CubeColours::kOriginal;
    if (name == "distinct") return CubeColours::kDistinct;
    return std::nullopt;
}

const char* CubeColoursName(CubeColours colours) { return colours == CubeColours::kDistinct ? "distinct" : "original"; }

std::array<Rgb, 16> CellPalette(CubeColours colours) {
    std::array<Rgb, 16> palette = kPalette;
    if (colours == CubeColours::kDistinct) {
        for (std::size_t i = 0; i < kDistinct.size(); ++i) {
            palette[i + 1] = kDistinct[i];
            palette[i + 9] = Lighter(kDistinct[i]);
        }
    }
    return palette;
}

CellArea CubeCellArea(int width, int height) {
    // The playfield as the game lays it out: seven columns of fourteen
    // cells, 26 pixels square, or 26 by 20 on a screen of 350 rows or
    // fewer, centred on the screen.
    constexpr int kCols = 7, kRows = 14, kCellW = 26;
    const int max_y = height - 1;
    const int cell_h = max_y <= 350 ? 20 : 26;
    const int left = (width - 1) / 2 - kCols * (kCellW / 2);
    const int top = max_y / 2 - kRows * (cell_h / 2);
    const int right = left + kCols * kCellW, bottom = top + kRows * cell_h;
    // A cube paints its cell but the first column and row; the mirrored
    // view turns row y into max_y - y.
    const int y0 = std::min(top + 1, max_y - (bottom - 1));
    const int y1 = std::max(bottom - 1, max_y - (top + 1));
    return {left + 1, y0, right - 1 - left, y1 - y0 + 1};
}

}  // namespace cubefall
