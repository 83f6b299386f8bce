// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the window keeps the recording of each game it plays
// (recording/game_recording.h makes the recording itself).
#include <string>

#include "recording/game_recording.h"

namespace cubefall {

// Where the last game played is kept: last-game.txt in
// $XDG_STATE_HOME/cubefall/ (~/.local/state/cubefall/); empty when there is
// no home folder.
std::string LastGamePath();

// Puts `text` in `path` all at once: a new file beside it takes its place,
// so a reader never sees half a recording. With `make_folder` the folder is
// made first when it is missing. Only a regular file, or a link of the
// player's to one, is replaced (screen/platform/file_replace.h). False, with
// why in `error`, on failure.
bool WriteRecording(const std::string& path, const std::string& text, bool make_folder, std::string& error);

}  // namespace cubefall
