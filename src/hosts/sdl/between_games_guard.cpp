// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/between_games_guard.h"

namespace cubefall {

BetweenGamesChoice ChoiceOf(std::uint16_t word) {
    const unsigned character = word & 0xFF;
    const unsigned scan = word >> 8;
    if (scan == 0) return BetweenGamesChoice::kNone;
    if (character == '\r' || character == ' ') return BetweenGamesChoice::kNewGame;
    // As the game takes its quit keys: Q by its character, X where it sits.
    if (character == 0x1B || character == 'q' || character == 'Q' || scan == 0x2D) return BetweenGamesChoice::kLeave;
    if (character == 'l' || character == 'L') return BetweenGamesChoice::kBestGames;
    if (character == 'o' || character == 'O' || scan == 0x3D) return BetweenGamesChoice::kOptions;
    if (character == 'd' || character == 'D') return BetweenGamesChoice::kDailyGame;
    if (character == 't' || character == 'T') return BetweenGamesChoice::kSendToTable;
    return BetweenGamesChoice::kNone;
}

}  // namespace cubefall
