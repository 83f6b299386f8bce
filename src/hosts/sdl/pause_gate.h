// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The player's pause, between the window's thread, which starts and ends it,
// and the game's, which it holds. The game is only ever held inside one of
// its pauses or keyboard reads, so a paused game stands exactly where the
// player left it: no fall step, no key, nothing drawn.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace cubefall {

class PauseGate {
public:
    // The window's thread (or any other).
    void set_paused(bool paused);
    // Lets the game go for good: a game that is being closed runs on to its
    // record check, whatever pauses the window asks for afterwards.
    void open_for_good();
    bool paused() const;

    // The game's thread: sleeps until `deadline_ns` on the monotonic clock,
    // unless a pause begins first. True when the deadline came.
    bool sleep_until(std::int64_t deadline_ns);
    // Blocks while paused. Returns how long it held the game, in ns (0 when
    // it was not paused).
    std::int64_t hold();
    // Blocks while paused, until `deadline_ns` at most. True when still paused.
    bool hold_until(std::int64_t deadline_ns);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool paused_ = false;
    bool open_for_good_ = false;
};

}  // namespace cubefall
