// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How the window shows the game's picture. Two ways, chosen by what the
// machine has:
//  - the window's own surface (plain X11 shared memory): the changed part of
//    the picture is enlarged into it and only that part is sent to the
//    display. Where OpenGL would only be a software rasteriser (a virtual X
//    server, a machine without a graphics card) this costs a fraction of a
//    rendered present, and loads no OpenGL driver at all;
//  - SDL's renderer on a real graphics card: the changed rows go to the
//    texture, and the card scales the whole picture.
// Both show the picture at a whole enlargement where the window is one,
// and sharp at any other size (scaler.h): each edge of a game pixel blended
// over one window pixel at most, every stroke as wide as the enlargement.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/damage.h"
#include "hosts/sdl/scaler.h"
#include "screen/platform/cube_palette.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace cubefall {

enum class PresentPath {
    kAuto,      // the renderer on a real graphics card, else the surface
    kSurface,   // always the window's surface
    kRenderer,  // always SDL's renderer, whatever it runs on (for comparisons)
    kProbe,     // as kAuto, but asks OpenGL even without a graphics device (to see the choice made)
};

// Whether an OpenGL renderer string names a rasteriser that runs on the
// processor (Mesa's llvmpipe and softpipe, and the like).
bool IsSoftwareRasterizer(std::string_view gl_renderer);

// Whether the machine has a graphics device an OpenGL driver could use:
// without one, every OpenGL is a software rasteriser and not worth loading.
bool HasGraphicsDevice(const std::string& dev = "/dev");

class Presenter {
public:
    virtual ~Presenter() = default;
    // Shows `picture` (palette indices), of which `damage` changed since the
    // last call; `everything` repaints the whole window (shown, exposed,
    // resized). False when the window could not be painted.
    virtual bool present(const std::vector<std::uint8_t>& picture, const Damage& damage, bool everything) = 0;
    // Does the work of a first present that needs no display, while the
    // window waits to be shown: the present that follows then costs what
    // any other does.
    virtual void prepare(const std::vector<std::uint8_t>& picture) { (void)picture; }
    virtual const char* name() const = 0;
    // How a fullscreen window shows the picture from the next present on.
    void set_fullscreen_scale(FullscreenScale scale) { fullscreen_scale_ = scale; }
    // Window pixels sent to the display by the last present.
    long uploaded() const { return uploaded_; }
    // The colours the pixels of `area` (the playfield's cells) are shown in
    // from the next present on, which should then repaint everything; all
    // others are always shown in the game's own.
    void set_cell_colours(const std::array<Rgb, 16>& colours, const CellArea& area) {
        cell_colours_ = colours;
        cell_area_ = area;
        ++cell_colours_version_;
    }

protected:
    // Whether `window` wants the picture at a whole enlargement, centred on
    // black, rather than as large as it allows.
    bool wants_whole(SDL_Window* window) const;

    long uploaded_ = 0;
    FullscreenScale fullscreen_scale_ = FullscreenScale::kWhole;
    std::array<Rgb, 16> cell_colours_ = kPalette;
    CellArea cell_area_{0, 0, 0, 0};
    unsigned cell_colours_version_ = 0;
};

// The way of presenting CUBEFALL_PRESENT names (surface or renderer), for
// the tests that look at each; kAuto without it or for any other word.
PresentPath PresentPathFromEnvironment();

// Makes the presenter for `window` (whose picture is `width` x `height`), or
// nothing with the reason in `why`. kAuto is what CUBEFALL_PRESENT asks for.
std::unique_ptr<Presenter> MakePresenter(SDL_Window* window, int width, int height, PresentPath path, std::string& why);

}  // namespace cubefall
