// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/xdg_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace cubefall {

std::string XdgFolder(const char* variable, const char* fallback) {
    // A relative path in one of these variables is to be ignored.
    if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return v;
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] == '/') {
        home = pw->pw_dir;
    } else {
        return {};
    }
    if (home.back() != '/') home += '/';
    return home + fallback;
}

}  // namespace cubefall
