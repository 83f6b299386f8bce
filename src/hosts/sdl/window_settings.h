// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window as it was when it last closed, kept between runs in a small
// text file of the player's settings:
//
//     $XDG_CONFIG_HOME/cubefall/window.conf   (~/.config/cubefall/window.conf)
//
//     position 320 44      the top-left corner of the window's frame
//     size 1280 960        the picture area inside the frame
//     fullscreen no        yes: the window opens fullscreen
//     frame 20 1 5 1       the window manager's frame: top, left, bottom, right
//     colours distinct     the cubes' colours: original (the game's) or distinct
//                          (told apart with any colour blindness); F2 switches
//     fullscreen_scale whole   fullscreen shows the picture at the largest
//                          whole enlargement, centred on black (whole), or as
//                          large as the screen allows (fill)
//
// Position and size are the window's when it was last not fullscreen. A file
// that is missing, unreadable or in any way not like this is as good as none:
// the window opens as it does the first time. Lines starting with # and
// lines of other names are passed over; a file without colours (from before
// there was a choice) has the original ones, one without fullscreen_scale
// the whole enlargement.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/sdl/scaler.h"
#include "hosts/sdl/window_fit.h"
#include "screen/platform/cube_palette.h"

namespace cubefall {

struct WindowSettings {
    WindowPlace window;
    std::optional<FrameExtents> frame;  // none if the window was never seen framed
    CubeColours colours = CubeColours::kOriginal;
    FullscreenScale fullscreen_scale = FullscreenScale::kWhole;
    bool operator==(const WindowSettings&) const = default;
};

// The words of the fullscreen_scale line: whole or fill.
std::optional<FullscreenScale> ParseFullscreenScale(std::string_view word);
const char* FullscreenScaleName(FullscreenScale scale);

std::optional<WindowSettings> ParseWindowSettings(std::string_view text);
std::string FormatWindowSettings(const WindowSettings& settings);

// The file in the player's settings folder ($XDG_CONFIG_HOME, ~/.config);
// empty if there is no such folder.
std::filesystem::path WindowSettingsPath(const std::string& config_folder);

std::optional<WindowSettings> LoadWindowSettings(const std::filesystem::path& file);

// Replaces the file whole or not at all (a new file renamed over the old
// one, flushed to the disk first), making its folder if need be. A link of
// the player's (a dotfile manager's) is followed and stays a link; what else
// is refused is in screen/platform/file_replace.h. False, with the reason, if
// it could not.
bool SaveWindowSettings(const std::filesystem::path& file, const WindowSettings& settings, std::string& error);

}  // namespace cubefall
