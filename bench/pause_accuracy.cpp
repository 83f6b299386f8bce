// SPDX-License-Identifier: GPL-2.0-or-later
// How exactly the window host's pauses last: one sleep on its own, a fall
// step's hundred pauses slept one after another, and the same chained to
// absolute deadlines. Prints milliseconds; not a test, a measurement.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "hosts/sdl/deadline_sleep.h"
#include "hosts/sdl/sdl_host.h"

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void RelativeSleep(unsigned ms) {
    timespec t{0, static_cast<long>(ms) * 1'000'000};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
}

}  // namespace

int main() {
    using cubefall::MonotonicNs;
    std::vector<double> overshoot;
    for (int i = 0; i < 500; ++i) {
        const std::int64_t a = MonotonicNs();
        RelativeSleep(2);
        overshoot.push_back(static_cast<double>(MonotonicNs() - a) / 1e6 - 2.0);
    }
    std::printf("one relative 2 ms sleep: median overshoot %.3f ms, worst %.3f ms\n", Median(overshoot),
                *std::max_element(overshoot.begin(), overshoot.end()));

    // How late each wake-up comes after its deadline, chained pauses of 2 ms.
    {
        cubefall::DeadlineSleeper sleeper;
        std::vector<double> late;
        std::int64_t deadline = sleeper.now_ns();
        for (int i = 0; i < 500; ++i) {
            sleeper.sleep_ms(2);
            deadline += 2'000'000;
            late.push_back(static_cast<double>(MonotonicNs() - deadline) / 1e6);
        }
        std::printf("chained 2 ms pauses: median wake-up %.3f ms after the deadline\n", Median(late));
    }

    for (const unsigned ms : {2u, 10u}) {
        std::vector<double> relative, chained;
        for (int round = 0; round < 10; ++round) {
            std::int64_t a = MonotonicNs();
            for (int i = 0; i < 100; ++i) RelativeSleep(ms);
            relative.push_back(static_cast<double>(MonotonicNs() - a) / 1e6);
            cubefall::DeadlineSleeper sleeper;
            a = MonotonicNs();
            for (int i = 0; i < 100; ++i) sleeper.sleep_ms(ms);
            chained.push_back(static_cast<double>(MonotonicNs() - a) / 1e6);
        }
        const double want = 100.0 * ms;
        std::printf("100 pauses of %u ms: relative sleeps %.2f ms (%+.3f %%), chained deadlines %.2f ms (%+.3f %%)\n",
                    ms, Median(relative), (Median(relative) / want - 1) * 100, Median(chained),
                    (Median(chained) / want - 1) * 100);
    }

    // A fall step at level 0 as the game makes it: a keyboard poll and a
    // 10 ms pause, a hundred times, through the window host (no window).
    cubefall::SdlHost host;
    cubefall::KeyBuffer keys;
    std::vector<double> steps;
    for (int round = 0; round < 5; ++round) {
        const std::int64_t a = MonotonicNs();
        for (int i = 0; i < 100; ++i) {
            host.pump_keys(keys);
            host.delay(10);
        }
        steps.push_back(static_cast<double>(MonotonicNs() - a) / 1e6);
    }
    std::printf("a fall step through the window host: %.2f ms\n", Median(steps));
    return 0;
}
