// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The game's pauses kept to a chain of absolute deadlines, for every host
// that sleeps on a real clock. A pause that follows the previous one starts
// where that one was due to end, not where the sleep happened to wake up: a
// late wake-up (a busy machine, a browser's coarse timers) is made up by the
// pauses after it, which run short or not at all, so a fall step lasts its
// hundred pauses whatever each sleep did. The game's time is then the sum of
// its pauses, as on the headless host.
//
// The debt made up is bounded: the game fell further behind than that only
// when it was stopped (a process held by the shell, a laptop suspended, a
// page in the background), and then it goes on from where it is, with no
// burst of fall steps to catch up.
#include <cstdint>
#include <functional>

namespace cubefall {

class DeadlineChain {
public:
    // The host's monotonic clock, in nanoseconds.
    using Clock = std::function<std::int64_t()>;

    // A few fall steps of the fastest level, far longer than any wake-up of
    // a loaded machine, far shorter than a player notices as a rush.
    static constexpr std::int64_t kMaxDebtNs = 250'000'000;

    explicit DeadlineChain(Clock clock, std::int64_t max_debt_ns = kMaxDebtNs)
        : clock_(std::move(clock)), max_debt_ns_(max_debt_ns) {}

    // Puts a pause of `ns` on the chain and returns when it is due, on the
    // clock: at or before the clock's now when it is already due (the game
    // is making up a late wake-up) and must not sleep.
    std::int64_t begin(std::int64_t ns);

    // The game's present moment: where its last pause ended, while it keeps
    // to the chain. A tone switched at this moment and then given a pause of
    // n ms lasts exactly n ms of the game's time, whenever the sleep woke.
    std::int64_t now();

    // Moves the chain `ns` later: time that the player's pause (or a hidden
    // page) took out of the game, so the game's clock stood still meanwhile.
    void shift(std::int64_t ns) {
        if (have_deadline_) deadline_ns_ += ns;
    }

    // After a wait of its own (for a key): the next pause counts from then.
    void forget() { have_deadline_ = false; }

    std::int64_t clock() const { return clock_(); }

private:
    // Restarts the chain at `now` when there is none or it fell further
    // behind than the debt it may make up.
    void restart_if_stalled(std::int64_t now);

    Clock clock_;
    std::int64_t max_debt_ns_;
    bool have_deadline_ = false;
    std::int64_t deadline_ns_ = 0;
};

}  // namespace cubefall
