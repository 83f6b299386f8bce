// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's own screens, drawn in the game's palette and 8x8 font but
// never into the game's screen: the help over the dimmed picture, the screen
// between games, and a notice that the record could not be saved.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "screen/platform/framebuffer.h"

namespace cubefall {

struct GameSummary {
    unsigned score = 0;
    unsigned record = 0;      // the record after the game's record check
    bool new_record = false;  // the game set it
    std::string save_error;   // why the new record could not be saved, if so
};

// `out` becomes `picture` (of out's size) dimmed, with the controls over it.
void DrawHelp(Framebuffer& out, const std::vector<std::uint8_t>& picture);

// The screen between games: how the game went, and what the player may do.
void DrawBetweenGames(Framebuffer& out, const GameSummary& game);

// `out` becomes `picture` dimmed, with a box saying that the record could not
// be saved and why.
void DrawRecordNotSaved(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::string_view why);

// `text` cut into lines of at most `width` characters, at spaces where it can.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

// WrapText's lines, no more than `max_lines` of them: when there would be
// more, the last one shown ends with "..." (a long reason, such as a folder
// from the environment thousands of characters long, is told whole on
// stderr; the screen only has room for its start).
std::vector<std::string> WrapTextToFit(std::string_view text, std::size_t width, std::size_t max_lines);

}  // namespace cubefall
