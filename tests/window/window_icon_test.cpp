// SPDX-License-Identifier: GPL-2.0-or-later
// The window's icon: the desktop icon's picture in the game's colours, painted
// without disturbing the game that is about to start.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <set>

#include "board/field.h"
#include "hosts/sdl/window_icon.h"
#include "screen/globals.h"
#include "screen/platform/palette.h"
#include "tools/icon/icon_picture.h"

namespace cubefall {
namespace {

std::uint32_t Argb(int index) {
    const Rgb c = kPalette[index];
    return 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

TEST(WindowIcon, IsTheDesktopIconInTheGamesColours) {
    const std::optional<Framebuffer> painted = PaintIcon();
    ASSERT_TRUE(painted);
    const SurfacePtr surface = MakeIconSurface();
    ASSERT_NE(surface, nullptr);
    ASSERT_EQ(surface->w, kIconSize);
    ASSERT_EQ(surface->h, kIconSize);
    ASSERT_EQ(surface->format->format, SDL_PIXELFORMAT_ARGB8888);
    std::set<int> colours;
    for (int y = 0; y < kIconSize; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(surface->pixels) +
                                                                 y * surface->pitch);
        for (int x = 0; x < kIconSize; ++x) {
            ASSERT_EQ(row[x], Argb(painted->at(x, y))) << x << "," << y;
            colours.insert(painted->at(x, y));
        }
    }
    // The playfield (white), its grooved frame (yellow, cyan) and the three
    // cubes (red, green, blue) are all there.
    for (int c : {15, 14, 3, 4, 2, 1}) EXPECT_TRUE(colours.count(c)) << "colour " << c;
}

TEST(WindowIcon, LeavesTheGamesVariablesAsTheyWere) {
    COLS = 7;
    ROWS = 14;
    CELL_W = CELL_H = 0;
    MAX_Y = 479;
    Field::left = 228;
    Field::bkcolor = 0;
    ASSERT_TRUE(PaintIcon());
    EXPECT_EQ(COLS, 7);
    EXPECT_EQ(ROWS, 14);
    EXPECT_EQ(CELL_W, 0);
    EXPECT_EQ(MAX_Y, 479);
    EXPECT_EQ(Field::left, 228);
    EXPECT_EQ(Field::bkcolor, 0);
    COLS = ROWS = MAX_Y = Field::left = 0;
}

}  // namespace
}  // namespace cubefall
