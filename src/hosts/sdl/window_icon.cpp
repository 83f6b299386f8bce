// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_icon.h"

#include <SDL.h>

#include <cstdint>
#include <optional>

#include "screen/platform/palette.h"
#include "tools/icon/icon_picture.h"

namespace cubefall {

// Paints the game's icon into an SDL surface and gives it to the window. If the painting or the
// surface fails, the pointer is null and SetGameIcon leaves the window as it is. Otherwise the
// surface is freed as SetGameIcon returns.
void SurfaceFree::operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }

SurfacePtr MakeIconSurface() {
    const std::optional<Framebuffer> icon = PaintIcon();
    if (!icon) return nullptr;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, icon->width(), icon->height(), 32, SDL_PIXELFORMAT_ARGB8888));
    if (surface == nullptr) return nullptr;
    for (int y = 0; y < icon->height(); ++y) {
        // The pitch counts bytes and may exceed four per pixel of width, so rows are stepped in
        // bytes.
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < icon->width(); ++x) {
            const Rgb c = kPalette[icon->at(x, y) & 15];
            // Opaque alpha on top: r 0xAA, g 0x55, b 0 gives 0xFFAA5500.
            row[x] = 0xFF000000u | std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
        }
    }
    return surface;
}

void SetGameIcon(SDL_Window* window) {
    if (const SurfacePtr icon = MakeIconSurface()) SDL_SetWindowIcon(window, icon.get());
}

}  // namespace cubefall
