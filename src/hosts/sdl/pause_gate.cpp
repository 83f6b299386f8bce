// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/pause_gate.h"

#include <chrono>

#include "hosts/sdl/deadline_sleep.h"

namespace cubefall {

// Blocks the game's thread on one condition variable until paused_ changes or a deadline comes.
// The setters write the flags under mutex_, then wake every waiter. The waits recheck paused_
// under that lock, so a spurious wakeup ends none of them.
void PauseGate::set_paused(bool paused) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once open_for_good_ is set, even set_paused(true) stores false.
        paused_ = paused && !open_for_good_;
    }
    changed_.notify_all();
}

void PauseGate::open_for_good() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_for_good_ = true;
        paused_ = false;
    }
    changed_.notify_all();
}

bool PauseGate::paused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

bool PauseGate::sleep_until(std::int64_t deadline_ns) {
    // steady_clock is the monotonic clock the deadlines are taken on.
    const std::chrono::steady_clock::time_point due{std::chrono::nanoseconds(deadline_ns)};
    std::unique_lock<std::mutex> lock(mutex_);
    // paused_ is tested before any waiting, so a pause already on gives false at once, even when
    // the deadline has passed.
    return !changed_.wait_until(lock, due, [this] { return paused_; });
}

std::int64_t PauseGate::hold() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!paused_) return 0;
    const std::int64_t start = MonotonicNs();
    changed_.wait(lock, [this] { return !paused_; });
    return MonotonicNs() - start;
}

bool PauseGate::hold_until(std::int64_t deadline_ns) {
    const std::chrono::steady_clock::time_point due{std::chrono::nanoseconds(deadline_ns)};
    std::unique_lock<std::mutex> lock(mutex_);
    // With the deadline already past, this returns the current paused_ without sleeping.
    return changed_.wait_until(lock, due, [this] { return !paused_; }) ? false : paused_;
}

}  // namespace cubefall
