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
    // the game did something else in between, and the pause starts afresh.
    explicit DeadlineSleeper(std::int64_t slack_ns = 2'000'000) : slack_ns_(slack_ns) {}

    void sleep_ms(unsigned ms);
    // The next pause counts from `at_ns`, e.g. the moment a tone started, so
    // that the tone lasts the pause that follows it.
    void restart_at(std::int64_t at_ns);

private:
    std::int64_t slack_ns_;
    bool have_deadline_ = false;
    std::int64_t deadline_ns_ = 0;
};

}  // namespace cubefall
