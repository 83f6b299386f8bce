// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/deadline_sleep.h"

#include <cerrno>
#include <ctime>

namespace cubefall {

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void DeadlineSleeper::sleep_ms(unsigned ms) {
    const std::int64_t due = begin(ms);
    // Already due (the game is catching up after a late wake-up): asking the
    // kernel for a sleep that has already ended costs a timer interrupt, some
    // 20 us on a virtual machine, for nothing.
    if (due <= MonotonicNs()) return;
    timespec until{};
    until.tv_sec = static_cast<time_t>(due / 1'000'000'000);
    until.tv_nsec = static_cast<long>(due % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {}
}

}  // namespace cubefall
