// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window as it was when it last closed, and the player's options, kept
// between runs in a small text file of the player's settings:
//
//     $XDG_CONFIG_HOME/cubefall/window.conf   (~/.config/cubefall/window.conf)
//
//     position 320 44      the top-left corner of the window's frame
//     size 1280 960        the picture area inside the frame
//     fullscreen no        yes: the window opens fullscreen
//     frame 20 1 5 1       the window manager's frame: top, left, bottom, right
//     colours distinct     the cubes' colours: original (the game's) or distinct
//                          (told apart with any colour blindness); F2 switches
//     fullscreen_scale whole
//                          fullscreen at the largest whole enlargement (whole)
//                          or as large as the screen takes (fill)
//     volume 7             the sound: 0 (off) to 10 (full, the game's own)
//     p_pauses yes         whether P pauses as the Pause key does
//     key drop J           a second key for an action: left, right, turn,
//                          colour, drop, sound_off or quit, and a key named as
//                          hosts/key_table.def names its place (J, KP_4,
//                          RETURN, SEMICOLON; any letter case)
//     table https://table.example.org
//                          the table of best games the screen between games
//                          sends a game to (--table), http:// or https://
//
// Each option is read from its own line, so that a line broken by hand or
// cut short costs that option alone, which then has its default, and the
// others still count. The window's place is one option of three lines:
// without a good position, size and fullscreen the window opens as it does
// the first time. A name given twice is broken like any other broken line.
// A key that cannot be a second key (the window's own, one that is already
// an action's, or P while P pauses: key_choices.h) is passed over. Lines
// starting with # and lines of other names are passed over. Position and
// size are the window's when it was last not fullscreen.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/sdl/key_choices.h"
#include "hosts/sdl/scaler.h"
#include "hosts/sdl/window_fit.h"
#include "screen/platform/cube_palette.h"

namespace cubefall {

inline constexpr int kFullVolume = 10;

struct WindowSettings {
    std::optional<WindowPlace> window;  // none: the window opens as the first time
    std::optional<FrameExtents> frame;  // none if the window was never seen framed
    CubeColours colours = CubeColours::kOriginal;
    FullscreenScale fullscreen_scale = FullscreenScale::kWhole;
    int volume = kFullVolume;  // 0 (off) to kFullVolume
    bool p_pauses = true;
    KeyChoices keys;
    std::string table;  // the table's address, as CheckTableAddress keeps it; empty: none
    bool operator==(const WindowSettings&) const = default;
};

WindowSettings ParseWindowSettings(std::string_view text);
std::string FormatWindowSettings(const WindowSettings& settings);

// The file in the player's settings folder ($XDG_CONFIG_HOME, ~/.config);
// empty if there is no such folder.
std::filesystem::path WindowSettingsPath(const std::string& config_folder);

// None when the file is missing or unreadable, or is not a text file this
// program could have written (larger than any, or holding a NUL).
std::optional<WindowSettings> LoadWindowSettings(const std::filesystem::path& file);

// Replaces the file whole or not at all (a new file renamed over the old
// one, flushed to the disk first), making its folder if need be. A link of
// the player's (a dotfile manager's) is followed and stays a link; what else
// is refused is in screen/platform/file_replace.h. False, with the reason, if
// it could not.
bool SaveWindowSettings(const std::filesystem::path& file, const WindowSettings& settings, std::string& error);

}  // namespace cubefall
