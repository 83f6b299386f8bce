// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's pauses on the window host: the deadline chain (hosts/pace) on
// the monotonic clock, slept to each deadline with an absolute sleep.
#include <cstdint>

#include "hosts/pace/deadline_chain.h"

namespace cubefall {

// The monotonic clock, in nanoseconds: the game's clock for pauses and tones.
std::int64_t MonotonicNs();

class DeadlineSleeper {
public:
    // `max_debt_ns`: how far behind the chain may fall and still be made up
    // (see DeadlineChain); further only after a real stall.
    explicit DeadlineSleeper(std::int64_t max_debt_ns = DeadlineChain::kMaxDebtNs) : chain_(MonotonicNs, max_debt_ns) {}

    void sleep_ms(unsigned ms);
    // The same pause in two steps, for a sleeper that may be woken early:
    // begin() puts the pause on the chain and returns when it is due (on
    // the monotonic clock; at or before now when already due).
    std::int64_t begin(unsigned ms) { return begin_ns(static_cast<std::int64_t>(ms) * 1'000'000); }
    std::int64_t begin_ns(std::int64_t ns) { return chain_.begin(ns); }
    // Moves the chain `ns` later: time that the player's pause took out of
    // the game, so the game's clock stands still meanwhile.
    void shift(std::int64_t ns) { chain_.shift(ns); }
    // After the game waited for a key: the next pause counts from then.
    void forget() { chain_.forget(); }
    // The game's present moment (DeadlineChain::now): the moment to stamp a
    // tone's switch with.
    std::int64_t now_ns() { return chain_.now(); }

private:
    DeadlineChain chain_;
};

}  // namespace cubefall
