// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The player's own folders, as the freedesktop.org base directories name them.
#include <string>

namespace cubefall {

// $`variable` when it holds an absolute path, else ~/`fallback` (e.g.
// "XDG_DATA_HOME" and ".local/share"); empty when there is no home folder.
std::string XdgFolder(const char* variable, const char* fallback);

}  // namespace cubefall
