// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/game_recording.h"

namespace cubefall {

// Only the first line is put together here; the rest is FormatScenario's text of a Scenario in
// which score, cells and until are left unset, as IsWindowRecording asks.
std::string FormatRecording(const PlayedGame& game) {
    std::tm utc{};
    gmtime_r(&game.played_at, &utc);
    // The text takes 20 characters and a terminator ("2026-12-21 06:30 UTC"), so 32 leaves room
    // for a longer year.
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M UTC", &utc);
    Scenario script;
    script.screen = game.screen;
    script.seed = game.seed;
    script.record = game.record;
    script.keys = game.keys;
    return "# cubefall " + game.version + ", played " + when + '\n' + FormatScenario(script);
}

// The first reason that applies is the one told; on true, `why` is left as it came.
bool IsWindowRecording(const Scenario& script, std::string& why) {
    if (script.screen.height != 480)
        why = "was not recorded in a window (screen ega)";
    else if (!script.record)
        why = "has no record line, so it is not a recording of a game";
    else if (script.score || !script.cells.empty() || script.until)
        why = "sets up a score, cubes or a stop, which a recording of a game does not";
    else
        return true;
    return false;
}

std::string UnfinishedReplay(bool ran_out_of_keys, std::size_t keys_left) {
    // Running out of keys is told first, whatever keys_left says.
    if (ran_out_of_keys) return "the game waits for a key that the recording does not have";
    if (keys_left > 0)
        return "the game ended before the recording did (" + std::to_string(keys_left) + " keys left over)";
    return {};
}

}  // namespace cubefall
