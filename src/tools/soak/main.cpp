// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-soak: plays game after game on the virtual clock with random keys
// until the given number of hours has passed, checking the screen and the
// counters after every pause, and reports how long it took and whether memory
// stayed flat. Usage: cubefall-soak [HOURS [SEED]]
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "tools/check/checked_replay.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryHeldBack = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryHeldBack = true;
#else
constexpr bool kMemoryHeldBack = false;
#endif
#else
constexpr bool kMemoryHeldBack = false;
#endif

constexpr std::uint16_t kKeys[] = {0x4B00, 0x4D00, 0x4800, 0x5000, 0x3920, 0x1F73, 0x4B34,
                                   0x4D36, 0x4838, 0x1C0D, 0x1E61, 0x0E08, 0x3B00};

long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Random keys from now to `length_ms`: mostly the game's own, a few others,
// now and then a burst that overflows the buffer; never a quit key.
cubefall::Scenario RandomGame(std::mt19937& rng, std::uint64_t length_ms) {
    cubefall::Scenario s;
    s.seed = static_cast<std::uint32_t>(rng());
    s.screen = rng() % 4 == 0 ? cubefall::ScreenMode{640, 350} : cubefall::ScreenMode{640, 480};
    std::uniform_int_distribution<int> gap(0, 600), key(0, static_cast<int>(std::size(kKeys)) - 1);
    for (std::uint64_t t = gap(rng); t < length_ms; t += gap(rng)) {
        const int burst = rng() % 200 == 0 ? 20 : 1;
        const std::uint16_t word = kKeys[key(rng)];
        for (int i = 0; i < burst; ++i) s.keys.push_back({t, word});
    }
    s.until = length_ms;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const double hours = argc > 1 ? std::atof(argv[1]) : 10.0;
    std::mt19937 rng(argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1u);
    const auto total_ms = static_cast<std::uint64_t>(hours * 3600 * 1000);

    char folder[] = "/tmp/cubefall-soak-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
        std::perror("cubefall-soak: cannot make a folder to play in");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t played_ms = 0;
    long first_kb = 0, max_kb = 0;
    int games = 0;
    while (played_ms < total_ms) {
        const cubefall::Scenario scenario = RandomGame(rng, total_ms - played_ms);
        const cubefall::CheckedResult checked = cubefall::CheckedReplay(scenario);
        if (checked.broken) {
            std::fprintf(stderr, "cubefall-soak: game %d broke: %s\n--- scenario ---\n%s", games + 1,
                         checked.broken->c_str(), cubefall::FormatScenario(scenario).c_str());
            return 1;
        }
        const cubefall::ReplayResult& r = checked.replay;
        played_ms += r.stop->time_ms;
        ++games;
        const long kb = ResidentKb();
        if (games == 1) first_kb = kb;
        max_kb = std::max(max_kb, kb);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long last_kb = ResidentKb();
    std::printf(
        "cubefall-soak: %.2f virtual hours in %d games, %.1f s wall time; resident memory %ld kB after "
        "the first game, %ld kB at the end, %ld kB at most\n",
        static_cast<double>(played_ms) / 3600000.0, games, wall, first_kb, last_kb, max_kb);
    // A game keeps nothing once it is over, so memory must not grow with the
    // number of games played. (Under AddressSanitizer freed memory is held
    // back on purpose, and its leak checker judges leaks instead.)
    if (!kMemoryHeldBack && last_kb - first_kb > 16 * 1024) {
        std::fprintf(stderr, "cubefall-soak: memory grew by %ld kB\n", last_kb - first_kb);
        return 1;
    }
    return 0;
}
