// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/recording.h"

#include "hosts/sdl/xdg_folders.h"
#include "screen/platform/file_replace.h"

namespace cubefall {

std::string LastGamePath() {
    // An empty folder means there is no place to keep the game, and that emptiness is passed on
    // instead of a path starting at the root.
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? std::string() : state + "/cubefall/last-game.txt";
}

bool WriteRecording(const std::string& path, const std::string& text, bool make_folder, std::string& error) {
    // Out of sight beside the recording (.last-game.txt.XXXXXX), and, as a
    // recording is for the player to share, readable as a new file would be.
    ReplaceRules rules;
    rules.temp_prefix.assign(1, '.');
    rules.mode = NewFileMode();
    rules.make_folder = make_folder;
    return ReplaceFile(path, text, rules, error);
}

}  // namespace cubefall
