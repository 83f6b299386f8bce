// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/program.h"

#include "screen/platform/graphics.h"

namespace cubefall {

// Ends a run by exception: exit_program unwinds the game, and run_program turns the throw into a
// status.
void exit_program(int status) { throw ProgramExit{status}; }

void announce(GameEvent event) { platform().host.game_event(event); }

int run_program(Platform& p, const std::function<int()>& body) {
    ActivePlatform active(p);
    int status = 0;
    try {
        status = body();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    // Needs `active` still alive, since closegraph calls platform().
    closegraph();
    return status;
}

}  // namespace cubefall
