// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's icon: a square of the playfield in its grooved frame, and a
// turned piece of three bevelled cubes across it, painted with the game's
// own drawing. The desktop icon and the window's icon are both this picture.
#include <optional>

#include "screen/platform/framebuffer.h"

namespace cubefall {

inline constexpr int kIconSize = 96;  // three 26-pixel cells, a margin and the frame

// The icon in palette indices, kIconSize pixels square; none if graphics mode
// was refused. Paints on a screen of its own; the program-wide variables the
// drawing uses are as they were afterwards. It takes the active platform for
// a moment, so it must not run while a game does.
std::optional<Framebuffer> PaintIcon();

}  // namespace cubefall
