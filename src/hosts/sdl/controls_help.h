// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keys of the window, as --help and the help screen (F1) list them
// (the gamepad's are in gamepad.h): those of a game played, and those of a
// recording watched, where the game's own keys do nothing.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "hosts/sdl/key_choices.h"

namespace cubefall {

struct ControlHelp {
    const char* keys;
    const char* action;
};

inline constexpr std::array<ControlHelp, 11> kControlHelp = {{
    {"Left, Right", "move the piece"},
    {"Up", "turn the piece"},
    {"Down", "cycle the piece's colours"},
    {"Space", "drop the piece"},
    {"S", "sound off for the rest of the game"},
    {"Q, X, Esc", "quit (a new record is still saved)"},
    {"Pause, P", "pause until the next key"},
    {"F1", "these keys, until the next key"},
    {"F2", "cube colours: original/distinct"},
    {"F3", "options: colours, sound, keys"},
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

// A line of the help as it is shown: the keys of the player's own choice
// among the game's.
struct HelpLine {
    std::string keys;
    std::string action;
};

// The keys of a game played with the player's options: each second key
// beside its action's own ("Space, J"), moving split into left and right
// when either has one, and P gone from the pause when it does not pause.
std::vector<HelpLine> ControlHelpLines(const KeyChoices& keys, bool p_pauses);
// The keys of a recording watched.
std::vector<HelpLine> ReplayHelpLines(bool p_pauses);

}  // namespace cubefall
