// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-bench-pauses: only the game's pauses, slept as the window host
// sleeps them (chained deadlines), with nothing else: what a process pays
// for waking up every DELAY_T ms on this machine. No window host can play the
// game for less, since the game polls the keyboard after every pause.
//
// usage: cubefall-bench-pauses MS SECONDS
#include <cstdio>
#include <cstdlib>

#include "hosts/sdl/deadline_sleep.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cubefall-bench-pauses MS SECONDS\n");
        return 2;
    }
    const unsigned ms = static_cast<unsigned>(std::atoi(argv[1]));
    const std::int64_t end = cubefall::MonotonicNs() + static_cast<std::int64_t>(std::atof(argv[2]) * 1e9);
    cubefall::DeadlineSleeper sleeper;
    while (cubefall::MonotonicNs() < end) sleeper.sleep_ms(ms);
    return 0;
}
