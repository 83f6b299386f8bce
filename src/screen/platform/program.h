// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a run of the game ends, and the hook through which the game lets its host
// watch the moments that matter to it.
#include <functional>

#include "screen/platform/host.h"
#include "screen/platform/platform.h"

namespace cubefall {

// Thrown to end the program with a status, like the C library's exit, but
// unwinding so that the host can close its window and audio properly.
struct ProgramExit {
    int status;
};

[[noreturn]] void exit_program(int status);

// Tells the host that a game reached `event`.
void announce(GameEvent event);

// Runs `body` with `p` as the active platform; returns its result or the
// status given to exit_program. Graphics mode is left in any case.
int run_program(Platform& p, const std::function<int()>& body);

}  // namespace cubefall
