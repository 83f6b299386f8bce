// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/options_hook.h"

namespace cubefall {

// Until the options screen joins the window, O and F3 come straight back
// to the screen between games.
void open_options(SdlHost&) {}

}  // namespace cubefall
