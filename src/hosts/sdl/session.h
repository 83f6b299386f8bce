#pragma once
// A sitting at the window: one game after another, each run exactly as a
// fresh start of the program would run it, until the player leaves.
#include <string>

namespace cubefall {

class SdlHost;

// Plays games in `host`, with the record in `record_folder` (empty: the
// current folder). Returns the exit status of the last game.
int PlayGames(SdlHost& host, const std::string& record_folder);

}  // namespace cubefall
