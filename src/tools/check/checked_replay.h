// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A replay whose screen and counters are checked from the empty playfield to
// the end of play (the record check afterwards clears the screen for its own
// picture, and is not checked).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/replay.h"

namespace cubefall {

struct CheckedResult {
    // As Replay gives it, but without pictures: no screen in the snapshot and
    // no final screen. Checked games come by the thousand a second, and under
    // the sanitizers copying a screen costs more than playing a short game.
    ReplayResult replay;
    std::optional<std::string> broken;  // the first rule found broken
};

// A bound on the work of one game, whatever its level: it stops as if its
// `until` had come at the end of the pause that reaches either count.
struct PlayBound {
    std::uint64_t pauses;  // a row of falling is a hundred of them at any level
    std::uint64_t draws;   // bars, lines, glyph rows and pixels drawn since the playfield
};

// The memory of the games' screens, kept by a caller that checks game after
// game: each game draws on the last one's screen memory, cleared, instead of
// fresh pages that the sanitizers must map and poison every time.
using ScreenMemory = std::vector<std::uint8_t>;

// Plays `scenario` as Replay does (the same game, the same stop), checking it.
// Starting cubes are not counted in the bound's drawing calls.
// A game stopped by `bound` leaves in its result the stop time that, as the
// scenario's `until`, replays the same game.
CheckedResult CheckedReplay(const Scenario& scenario, std::optional<PlayBound> bound = std::nullopt,
                            ScreenMemory* screen_memory = nullptr);

}  // namespace cubefall
