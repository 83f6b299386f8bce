// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The best games as the window shows them, in the game's palette and 8x8
// font: as a table on the screen between games (the game just played
// marked, and its name asked for there when it entered), and as the list of
// their own that one is chosen from to be watched.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/best_games.h"
#include "screen/platform/framebuffer.h"

namespace cubefall {

// What the screen between games says of the best games.
struct BestGamesShown {
    std::vector<BestGame> games;
    std::optional<std::size_t> marked;  // the game just played, if it entered
    std::string error;                  // why they could not be kept, if so
    // While the game's name is asked for: what is typed so far, and the name
    // it is kept under if skipped.
    std::optional<std::string> typing;
    std::string skip_name;
    // What the name is asked for, when not for the best games (for the table).
    std::string asked_for;
};

// A game's length on the screen: m:ss, or h:mm:ss from an hour on.
std::string LengthText(std::uint64_t ms);

// The table's rows from `top` on, `row_height` apart, with their heading:
// rank, name, score, level, length, date. The `marked` row in yellow, the
// `selected` one on a blue bar.
void DrawBestGamesTable(Framebuffer& out, int top, int row_height, const std::vector<BestGame>& games,
                        std::optional<std::size_t> marked, std::optional<std::size_t> selected);

// The list to choose a game to watch from: `selected` on a bar, `note` (a
// game that cannot be watched, and why) under it, and its keys.
void DrawBestGamesList(Framebuffer& out, const std::vector<BestGame>& games, std::size_t selected,
                       std::string_view note);

// Where the screen between games puts its choices, asking for
// the name instead while it is typed.
void DrawNameAsked(Framebuffer& out, int top, const BestGamesShown& best);

}  // namespace cubefall
