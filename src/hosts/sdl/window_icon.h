// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's icon: the desktop icon's picture (tools/icon/icon_picture.h),
// painted with the game's own drawing when the window opens.
#include <memory>

struct SDL_Surface;
struct SDL_Window;

namespace cubefall {

struct SurfaceFree {
    void operator()(SDL_Surface* surface) const;
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

// The icon in the game's colours, 32-bit ARGB; none if it could not be made.
SurfacePtr MakeIconSurface();

// Must not run while a game does (see PaintIcon).
void SetGameIcon(SDL_Window* window);

}  // namespace cubefall
