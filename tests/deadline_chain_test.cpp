// SPDX-License-Identifier: GPL-2.0-or-later
// The chain of deadlines that the window's and the page's pauses keep to, on
// a clock the test moves by hand: how long the game's fall steps last when
// the machine wakes the game late, and when something stops it.
#include "hosts/pace/deadline_chain.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cubefall {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A host on the test's clock: each pause sleeps to its deadline and wakes
// `late` after it; a pause already due does not sleep.
struct Host {
    std::int64_t clock = 1000 * kMs;
    DeadlineChain chain{[this] {
        return clock;
    }};
    int sleeps = 0;

    void pause(std::int64_t ms, std::int64_t late) {
        const std::int64_t due = chain.begin(ms * kMs);
        if (due <= clock) return;
        clock = due + late;
        ++sleeps;
    }
};

struct Lateness {
    std::int64_t every_ms = 0;  // each sleep's wake-up
    int once_at = -1;           // this pause of the first step wakes...
    std::int64_t once_ms = 0;   // ...this late instead
};

// Ten fall steps of a hundred pauses each: how long they took on the clock,
// and how many of the pauses slept.
struct Steps {
    double ms;
    int sleeps;
};

Steps TenSteps(std::int64_t pause_ms, Lateness late) {
    Host h;
    const std::int64_t start = h.clock;
    for (int i = 0; i < 1000; ++i) h.pause(pause_ms, (i == late.once_at ? late.once_ms : late.every_ms) * kMs);
    return {static_cast<double>(h.clock - start) / kMs, h.sleeps};
}

TEST(DeadlineChain, LateWakeUpsAreMadeUpSoFallStepsKeepTheirLength) {
    struct Case {
        const char* what;
        std::int64_t pause_ms;
        Lateness late;
        double stall_ms;  // what the ten steps took beyond their pauses
    };
    const Case cases[] = {
        {"on time", 10, {}, 0},
        // A loaded machine: every wake-up late, even beyond the pause.
        {"each wake-up 3 ms late", 10, {3}, 0},
        {"each wake-up 25 ms late", 10, {25}, 0},
        {"each wake-up 60 ms late", 10, {60}, 0},
        // A browser wakes no sooner than 4 ms; the fastest level pauses 2.
        {"the fastest level on a browser's timers", 2, {2}, 0},
        // One long wake-up, made up by the pauses after it (no sleep), as
        // far as the debt's bound.
        {"one wake-up 100 ms late", 10, {0, 10, 100}, 0},
        {"one wake-up at the bound", 10, {0, 10, 250}, 0},
        // A stall: the game goes on from where it is, and only the stall
        // itself is lost.
        {"one wake-up past the bound", 10, {0, 10, 251}, 251},
        {"a stopped process (5 s)", 10, {0, 10, 5000}, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double pauses_ms = 1000.0 * static_cast<double>(c.pause_ms);
        // Up to the last wake-up's own lateness, no more: the game's time
        // is the sum of its pauses.
        EXPECT_NEAR(TenSteps(c.pause_ms, c.late).ms, pauses_ms + c.stall_ms + static_cast<double>(c.late.every_ms) / 2,
                    static_cast<double>(c.late.every_ms) / 2);
    }
}

TEST(DeadlineChain, OnlyThePausesADebtCoversRunShort) {
    // 100 ms late at the 11th pause: the next ten are already due (no sleep),
    // all the others sleep.
    EXPECT_EQ(TenSteps(10, {0, 10, 100}).sleeps, 1000 - 10);
    // Past the bound nothing is made up: every pause sleeps.
    EXPECT_EQ(TenSteps(10, {0, 10, 5000}).sleeps, 1000);
}

TEST(DeadlineChain, TheGamesMomentIsTheLastDeadlineWhileItKeepsToTheChain) {
    Host h;
    const std::int64_t t0 = h.chain.now();
    EXPECT_EQ(t0, h.clock);
    h.pause(100, 30 * kMs);  // a tone's pause, woken 30 ms late
    EXPECT_EQ(h.chain.now(), t0 + 100 * kMs) << "a tone switched now ends on the game's clock";
    h.clock += 300 * kMs;  // the game went on without a pause for longer than the debt
    EXPECT_EQ(h.chain.now(), h.clock);
}

TEST(DeadlineChain, ThePlayersPauseMovesTheChainAndAKeyStartsItAfresh) {
    Host h;
    const std::int64_t first = h.chain.begin(10 * kMs);
    h.chain.shift(500 * kMs);  // held half a second inside that pause
    EXPECT_EQ(h.chain.begin(10 * kMs), first + 510 * kMs);

    h.clock = first + 600 * kMs;  // the game waited 80 ms for a key: within the debt,
    h.chain.forget();             // yet none of the wait is made up
    EXPECT_EQ(h.chain.begin(10 * kMs), h.clock + 10 * kMs);
}

}  // namespace
}  // namespace cubefall
