#pragma once
// The game's pauses, slept to absolute deadlines on the monotonic clock. A
// pause that follows the previous one at once starts where that one was due
// to end, not where the sleep happened to wake up, so the wake-up lateness of
// each sleep does not pile up over the hundred short pauses of a fall step.
#include <cstdint>

namespace cubefall {

// The monotonic clock, in nanoseconds: the game's clock for pauses and tones.
std::int64_t MonotonicNs();

class DeadlineSleeper {
public:
    // A previous deadline more than `slack_ns` in the past no longer counts:
    // the game waited for something else in between (the last key), and the
    // pause starts afresh. Within it, a late wake-up or the game's own work
    // is made up by the following pauses, so that the game's time is the sum
    // of its pauses, as on the headless host, as long as the machine keeps up.
    explicit DeadlineSleeper(std::int64_t slack_ns = 20'000'000) : slack_ns_(slack_ns) {}

    void sleep_ms(unsigned ms);
    // The same pause in two steps, for a sleeper that may be woken early:
    // begin() puts the pause on the chain and returns when it is due (on
    // the monotonic clock; at or before now when already due).
    std::int64_t begin(unsigned ms);
    // Moves the chain `ns` later: time that the player's pause took out of
    // the game, so the game's clock stands still meanwhile.
    void shift(std::int64_t ns) {
        if (have_deadline_) deadline_ns_ += ns;
    }
    // The game's present moment: where its last pause ended while it runs on
    // from there, the monotonic clock once it has waited for something else.
    // A tone switched at this moment and then given a pause of n ms lasts
    // exactly n ms of the game's time, whenever the sleep woke up.
    std::int64_t now_ns();

private:
    bool on_schedule(std::int64_t now) const { return have_deadline_ && now - deadline_ns_ <= slack_ns_; }

    std::int64_t slack_ns_;
    bool have_deadline_ = false;
    std::int64_t deadline_ns_ = 0;
};

}  // namespace cubefall
