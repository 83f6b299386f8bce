// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's own screens, drawn in the game's palette and 8x8 font but
// never into the game's screen: the help over the dimmed picture, the screen
// between games, a notice that the record could not be saved, and what the
// window says over the game's picture of the state the player is in.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/sdl/best_games_screen.h"
#include "screen/platform/framebuffer.h"

namespace cubefall {

// The table of best games on the screen between games, when one is set.
struct TableShown {
    bool offered = false;  // a table is set: T sends the game
    bool sent = false;     // T was pressed: the game is not sent again
    std::string line;      // how the send goes: on its way, the ranks, or why not
    bool taken = false;    // the table took the game
};

struct GameSummary {
    unsigned score = 0;
    unsigned record = 0;      // the record after the game's record check
    bool new_record = false;  // the game set it
    std::string save_error;   // why the new record could not be saved, if so
    BestGamesShown best;      // the player's best games, this one among them if it entered
    TableShown table;
};

struct HelpLine;

// `out` becomes `picture` (of out's size) dimmed, with `keys` over it, and
// the gamepad's controls too when `with_pad`.
void DrawHelp(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::span<const HelpLine> keys,
              bool with_pad);

// The picture held back behind the window's own screens (every other pixel
// black), and their box (the status label's blue in a light blue ring), for
// the screens drawn elsewhere (options_screen.h).
void DimPicture(Framebuffer& out, const std::vector<std::uint8_t>& picture);
void DrawPanel(Framebuffer& out, int x1, int y1, int x2, int y2);

// `out` becomes `picture` dimmed, with words that the game is paused in the
// band of the game over's rows.
void DrawPaused(Framebuffer& out, const std::vector<std::uint8_t>& picture);

// The rows of the band that says the state (paused, game over) on the
// 640x480 picture, first and last: above the playfield, where the game
// never draws.
inline constexpr int kGameOverBandTop = 12, kGameOverBandBottom = 44;

// `out` becomes `picture` with the game over band across its top; in a
// recording watched, whose own keys go on, without asking for a key.
void DrawGameOverBand(Framebuffer& out, const std::vector<std::uint8_t>& picture, bool watching);

// `out` becomes `picture` with words in its top left corner, beside the
// playfield, that F1 shows the keys.
void DrawKeysHint(Framebuffer& out, const std::vector<std::uint8_t>& picture);

// The screen between games: how the game went, the best games, and what
// the player may do (or, while it is typed, the name the game is kept under).
void DrawBetweenGames(Framebuffer& out, const GameSummary& game);

// `out` becomes `picture` dimmed, with a box saying that the record could not
// be saved and why.
void DrawRecordNotSaved(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::string_view why);
// The same box for another file that could not be written, under `title`.
void DrawNotSaved(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::string_view title,
                  std::string_view why);

// `text` cut into lines of at most `width` characters, at spaces where it can.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

// WrapText's lines, no more than `max_lines` of them: when there would be
// more, the last one shown ends with "..." (a long reason, such as a folder
// from the environment thousands of characters long, is told whole on
// stderr; the screen only has room for its start).
std::vector<std::string> WrapTextToFit(std::string_view text, std::size_t width, std::size_t max_lines);

}  // namespace cubefall
