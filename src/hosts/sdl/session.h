// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A sitting at the window: one game after another, each run exactly as a
// fresh start of the program would run it, until the player leaves; or one
// recorded game watched again.
#include <string>

#include "recording/scenario.h"

namespace cubefall {

class SdlHost;
class TableSender;

// Plays games in `host`, with the record in `record_folder` (empty: the
// current folder). Each game's recording is kept as the last game, and in
// `record_file` as well when that is not empty. With a `table`, the screen
// between games offers to send the game to it. `daily`: the new games
// offered are the day's (--daily); D plays one in any case. Returns the exit
// status of the last game.
int PlayGames(SdlHost& host, const std::string& record_folder, const std::string& record_file, TableSender* table,
              bool daily);

// Plays `recording` (read from `name`) in `host`, which was told its keys
// with SdlHost::replay, with the recording's record and no record file.
// Returns the game's status, 1 when the watcher left early, or 2 (with a
// line on stderr) when the game left the recording before its end.
int WatchReplay(SdlHost& host, const Scenario& recording, const std::string& name);

// Reads the recording at `path` into `recording` and makes sure that the
// game goes through it to its end, as watching it needs. False, with why
// (starting with the file's name), when it does not.
bool CheckWatchable(const std::string& path, Scenario& recording, std::string& error);

}  // namespace cubefall
