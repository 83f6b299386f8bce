// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/machine.h"

#include <utility>

#include "game/main_loop.h"
#include "screen/platform/graphics.h"

namespace cubefall::testing {

// Starts a headless program for a test: the platform is made active first, then the program-wide
// variables are reset, and graphics mode is entered last, if wanted.
HeadlessOptions ScreenOptions(ScreenMode mode) {
    HeadlessOptions o;
    o.screen = mode;
    return o;
}

Machine::Machine(HeadlessOptions options, bool graphics) : host(std::move(options)), platform(host), active(platform) {
    ResetProgramState();
    if (graphics) {
        int driver = DETECT, mode = 0;
        initgraph(&driver, &mode, "");
    }
}

}  // namespace cubefall::testing
