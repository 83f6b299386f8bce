// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keys of the window, as --help and the help screen (F1) list them
// (the gamepad's are in gamepad.h): those of a game played, and those of a
// recording watched, where the game's own keys do nothing.
#include <array>
#include <span>

namespace cubefall {

struct ControlHelp {
    const char* keys;
    const char* action;
};

inline constexpr std::array<ControlHelp, 10> kControlHelp = {{
    {"Left, Right", "move the piece"},
    {"Up", "turn the piece"},
    {"Down", "cycle the piece's colours"},
    {"Space", "drop the piece"},
    {"S", "sound off for the rest of the game"},
    {"Q, X, Esc", "quit (a new record is still saved)"},
    {"Pause, P", "pause until the next key"},
    {"F1", "these keys, until the next key"},
    {"F2", "cube colours: original/distinct"},
    {"F11, Alt+Enter", "fullscreen on or off"},
}};

inline constexpr std::array<ControlHelp, 6> kReplayHelp = {{
    {"Esc", "stop watching"},
    {"Pause, P", "pause until the next key"},
    {"Tab (held)", "8 times as fast"},
    {"F1", "these keys, until the next key"},
    {"F2", "cube colours: original/distinct"},
    {"F11, Alt+Enter", "fullscreen on or off"},
}};

}  // namespace cubefall
