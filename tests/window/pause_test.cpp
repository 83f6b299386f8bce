// SPDX-License-Identifier: GPL-2.0-or-later
// The player's pause holds the game inside a pause of its own, and the chain
// of pauses goes on afterwards as if no time had passed; the window's own
// screens cut long messages into lines that fit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "hosts/sdl/deadline_sleep.h"
#include "hosts/sdl/host_screens.h"
#include "hosts/sdl/pause_gate.h"

namespace cubefall {
namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(PauseGate, APauseWakesASleepAndHoldsUntilItEnds) {
    PauseGate gate;
    const std::int64_t start = MonotonicNs();
    std::thread player([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        gate.set_paused(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.set_paused(false);
    });
    EXPECT_FALSE(gate.sleep_until(start + 10'000 * kMs));  // woken by the pause, long before its end
    const std::int64_t held = gate.hold();
    player.join();
    EXPECT_GT(held, 50 * kMs);
    EXPECT_TRUE(gate.sleep_until(MonotonicNs() + kMs));  // no pause now: the deadline comes
    EXPECT_EQ(gate.hold(), 0);
}

TEST(PauseGate, OpenForGoodIgnoresLaterPauses) {
    PauseGate gate;
    gate.set_paused(true);
    gate.open_for_good();  // the window was closed: the game runs on to its record check
    EXPECT_FALSE(gate.paused());
    gate.set_paused(true);
    EXPECT_FALSE(gate.paused());
    EXPECT_EQ(gate.hold(), 0);
}

TEST(DeadlineSleeper, AShiftMovesTheWholeChainOn) {
    DeadlineSleeper sleeper;
    const std::int64_t first = sleeper.begin(10);
    sleeper.shift(500 * kMs);  // a pause of half a second while the game slept
    EXPECT_EQ(sleeper.begin(10), first + 510 * kMs);
}

TEST(WrapText, CutsAtSpacesAndWithinWordsThatAreTooLong) {
    struct Case {
        const char* text;
        std::size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        {"", 10, {}},
        {"short", 10, {"short"}},
        {"cannot write /a/b: No space", 12, {"cannot write", "/a/b: No", "space"}},
        {"/a/very/long/path", 6, {"/a/ver", "y/long", "/path"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.lines) << c.text;
}

TEST(WrapTextToFit, KeepsWhatFitsAndEndsACutWithDots) {
    struct Case {
        const char* text;
        std::size_t width, max_lines;
        std::vector<std::string> lines;
    } cases[] = {
        {"cannot write /a/b: No space", 12, 3, {"cannot write", "/a/b: No", "space"}},
        {"cannot write /a/b: No space", 12, 2, {"cannot write", "/a/b: No..."}},
        {"cannot write /a/b: No space", 12, 1, {"cannot wr..."}},
        {"/a/very/long/path", 6, 2, {"/a/ver", "y/l..."}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapTextToFit(c.text, c.width, c.max_lines), c.lines) << c.text;
}

// A reason thousands of characters long (a folder from the environment)
// stays above the lines that say what the player may do, on either screen.
TEST(BetweenGames, ALongReasonStaysAboveTheKeysLines) {
    for (const int height : {480, 350}) {
        SCOPED_TRACE(height);
        GameSummary summary{.score = 40, .record = 0, .new_record = true, .save_error = {}, .best = {}, .table = {}};
        summary.save_error = "cannot make the folder /" + std::string(3037, 'x') + "/cubefall: File name too long";
        Framebuffer plain(640, height), cut(640, height);
        DrawBetweenGames(
            plain,
            GameSummary{.score = 40, .record = 40, .new_record = true, .save_error = {}, .best = {}, .table = {}});
        DrawBetweenGames(cut, summary);
        const int keys_top = 330 * height / 480;  // the Enter line's
        int lowest_reason = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 640; ++x)
                if (cut.at(x, y) == 12) lowest_reason = y;  // light red: the reason
        EXPECT_GT(lowest_reason, 0);
        EXPECT_LT(lowest_reason, keys_top - 2);
        for (int y = keys_top; y < height; ++y)
            for (int x = 0; x < 640; ++x) ASSERT_EQ(cut.at(x, y), plain.at(x, y)) << x << "," << y;
    }
}

}  // namespace
}  // namespace cubefall
