#include "hosts/sdl/deadline_sleep.h"

#include <cerrno>
#include <ctime>

namespace cubefall {

std::int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t DeadlineSleeper::begin(unsigned ms) {
    const std::int64_t now = MonotonicNs();
    if (!on_schedule(now)) deadline_ns_ = now;
    deadline_ns_ += static_cast<std::int64_t>(ms) * 1'000'000;
    have_deadline_ = true;
    return deadline_ns_;
}

void DeadlineSleeper::sleep_ms(unsigned ms) {
    begin(ms);
    // Already due (the game is catching up after a late wake-up): asking the
    // kernel for a sleep that has already ended costs a timer interrupt, some
    // 20 us on a virtual machine, for nothing.
    if (deadline_ns_ <= MonotonicNs()) return;
    timespec until{};
    until.tv_sec = static_cast<time_t>(deadline_ns_ / 1'000'000'000);
    until.tv_nsec = static_cast<long>(deadline_ns_ % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

std::int64_t DeadlineSleeper::now_ns() {
    const std::int64_t now = MonotonicNs();
    if (!on_schedule(now)) {
        deadline_ns_ = now;  // the next pause counts from here
        have_deadline_ = true;
    }
    return deadline_ns_;
}

}  // namespace cubefall
