// SPDX-License-Identifier: GPL-2.0-or-later
// What the window draws of its own: the words over the game's picture for
// the state the player is in, the screen between games and the keys that
// answer it, and the notice of a record not saved, laid out in columns and
// centred where they should be.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "hosts/sdl/between_games_guard.h"
#include "hosts/sdl/host_screens.h"
#include "hosts/sdl/state_overlay.h"

namespace cubefall {
namespace {

constexpr int kW = 640, kH = 480;
constexpr std::uint8_t kLightBlue = 9, kYellow = 14, kWhite = 15;

std::vector<std::uint8_t> Noise() {
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH);
    std::mt19937 random(7);
    for (std::uint8_t& p : picture) p = static_cast<std::uint8_t>(random() % 16);
    return picture;
}

TEST(BetweenGames, OnlyTheChoicesAnswerAndNotInTheFirstSecond) {
    struct Case {
        std::uint16_t word;
        BetweenGamesChoice choice;
    };
    const Case cases[] = {
        {0x1C0D, BetweenGamesChoice::kNewGame},      // Enter
        {0x3920, BetweenGamesChoice::kNewGame},      // Space
        {0x011B, BetweenGamesChoice::kLeave},        // Esc
        {0x1071, BetweenGamesChoice::kLeave},        // q
        {0x1051, BetweenGamesChoice::kLeave},        // Q
        {0x2D78, BetweenGamesChoice::kLeave},        // x
        {0x2D58, BetweenGamesChoice::kLeave},        // X
        {0x1E61, BetweenGamesChoice::kNone},         // a
        {0x4B00, BetweenGamesChoice::kNone},         // Left
        {0x1970, BetweenGamesChoice::kNone},         // p
        {0x266C, BetweenGamesChoice::kBestGames},    // l
        {0x264C, BetweenGamesChoice::kBestGames},    // L
        {0x186F, BetweenGamesChoice::kOptions},      // o
        {0x3D00, BetweenGamesChoice::kOptions},      // F3
        {0x2064, BetweenGamesChoice::kDailyGame},    // d
        {0x2044, BetweenGamesChoice::kDailyGame},    // D
        {0x1474, BetweenGamesChoice::kSendToTable},  // t
        {0x1454, BetweenGamesChoice::kSendToTable},  // T
        // A name's characters, handed over as text after the name ended.
        {0x0020, BetweenGamesChoice::kNone},
        {0x0071, BetweenGamesChoice::kNone},
        {0x0074, BetweenGamesChoice::kNone},
    };
    const std::int64_t shown = 5'000'000'000;
    const BetweenGamesGuard guard(shown);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(ChoiceOf(c.word), c.choice);
        EXPECT_EQ(guard.choice(c.word, shown), BetweenGamesChoice::kNone);
        EXPECT_EQ(guard.choice(c.word, shown + BetweenGamesGuard::kGuardNs - 1), BetweenGamesChoice::kNone);
        EXPECT_EQ(guard.choice(c.word, shown + BetweenGamesGuard::kGuardNs), c.choice);
    }
}

// The game over band lies in its rows alone, and says something there; the
// hint goes after its time; nothing is drawn when there is nothing to say.
TEST(StateOverlay, EachStateOverThePictureWhereItBelongs) {
    const std::vector<std::uint8_t> picture = Noise();
    StateOverlay overlay(kW, kH, false);
    overlay.show_keys_hint(100, 200);
    const WindowState playing{.in_game = true};
    EXPECT_EQ(&overlay.over(picture, playing, 50), &picture);
    EXPECT_EQ(&overlay.over(picture, playing, 200), &picture);
    EXPECT_EQ(overlay.next_change_ns(150), 200);
    EXPECT_EQ(overlay.next_change_ns(200), std::nullopt);
    EXPECT_EQ(&overlay.over(picture, WindowState{}, 150), &picture);  // between games: no hint

    const std::vector<std::uint8_t> hint = overlay.over(picture, playing, 150);
    const std::vector<std::uint8_t> band = overlay.over(picture, {.in_game = true, .game_over = true}, 150);
    int band_changed = 0, hint_changed = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kW + x;
            if (y < kGameOverBandTop || y > kGameOverBandBottom) {
                ASSERT_EQ(band[i], picture[i]) << "the band at " << x << "," << y;
            }
            band_changed += band[i] != picture[i];
            // The hint stays in the top left corner, left of the playfield.
            if (x >= 220 || y >= 50) {
                ASSERT_EQ(hint[i], picture[i]) << "the hint at " << x << "," << y;
            }
            hint_changed += hint[i] != picture[i];
        }
    EXPECT_GT(band_changed, 1000);
    EXPECT_GT(hint_changed, 100);

    // Paused, and the help: every other pixel black, the rest the picture's.
    for (const WindowState& held : {WindowState{.in_game = true, .paused = true, .game_over = true},
                                    WindowState{.in_game = true, .help = true}}) {
        const std::vector<std::uint8_t> shown = overlay.over(picture, held, 150);
        for (int x = 0; x < kW; ++x) {
            EXPECT_EQ(shown[x], x % 2 == 0 ? picture[x] : 0) << x;
            EXPECT_EQ(shown[static_cast<std::size_t>(kH - 1) * kW + x],
                      (x + kH - 1) % 2 == 0 ? picture[static_cast<std::size_t>(kH - 1) * kW + x] : 0);
        }
        EXPECT_GT(std::count(shown.begin(), shown.end(), kYellow), 100);
    }
}

// The rows that hold anything of `colour` between columns x1 and x2.
std::vector<int> RowsOf(const Framebuffer& f, std::uint8_t colour, int x1 = 0, int x2 = kW) {
    std::vector<int> rows;
    for (int y = 0; y < f.height(); ++y)
        for (int x = x1; x < x2; ++x)
            if (f.at(x, y) == colour) {
                rows.push_back(y);
                break;
            }
    return rows;
}

// The leftmost and rightmost column of `colour` in rows y1 to y2.
std::pair<int, int> Extent(const Framebuffer& f, std::uint8_t colour, int y1, int y2) {
    int lo = kW, hi = -1;
    for (int y = y1; y <= y2; ++y)
        for (int x = 0; x < kW; ++x)
            if (f.at(x, y) == colour) {
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
    return {lo, hi};
}

TEST(BetweenGames, TheWordsAndTheNumbersInColumns) {
    for (const auto& [score, record] : {std::pair{7u, 131u}, std::pair{12345u, 8u}}) {
        Framebuffer f(kW, kH);
        DrawBetweenGames(
            f, GameSummary{
                   .score = score, .record = record, .new_record = false, .save_error = {}, .best = {}, .table = {}});
        // The rows of the score, the record, and the Enter and Esc lines.
        const int score_y = 96, record_y = 118, enter_y = 330, esc_y = 352;
        // Each line's words start at one column, and its number ends at one
        // (to within a letter's own edge).
        const auto [score_left, score_right] = Extent(f, kWhite, score_y, score_y + 15);
        const auto [record_left, record_right] = Extent(f, kWhite, record_y, record_y + 15);
        EXPECT_NEAR(score_left, record_left, 4) << score << " " << record;
        EXPECT_NEAR(score_right, record_right, 4) << score << " " << record;
        // The keys and what they do in two columns too, apart.
        const auto [enter_left, enter_right] = Extent(f, 11, enter_y, enter_y + 15);
        const auto [esc_left, esc_right] = Extent(f, 11, esc_y, esc_y + 15);
        EXPECT_NEAR(enter_left, esc_left, 4);
        const auto [new_left, new_right] = Extent(f, kWhite, enter_y, enter_y + 15);
        const auto [leave_left, leave_right] = Extent(f, kWhite, esc_y, esc_y + 15);
        EXPECT_NEAR(new_left, leave_left, 4);
        EXPECT_GT(new_left, std::max(enter_right, esc_right) + 16);
    }
}

// The notice's title and lines sit in the middle of its box, as much room
// above them as below.
TEST(RecordNotSaved, TheLinesCentredInTheirBox) {
    for (const std::string& why :
         {std::string("cannot make the folder /x: Permission denied"), std::string(300, 'y')}) {
        Framebuffer f(kW, kH);
        DrawRecordNotSaved(f, std::vector<std::uint8_t>(static_cast<std::size_t>(kW) * kH, 0), why);
        const std::vector<int> ring = RowsOf(f, kLightBlue, 40, 42);
        ASSERT_FALSE(ring.empty());
        std::vector<int> text = RowsOf(f, kYellow);
        const std::vector<int> white = RowsOf(f, kWhite);
        text.insert(text.end(), white.begin(), white.end());
        std::sort(text.begin(), text.end());
        // Inside the ring of two pixels on either side.
        const int above = text.front() - (ring.front() + 2), below = (ring.back() - 2) - text.back();
        EXPECT_LE(std::abs(above - below), 1) << above << " above, " << below << " below";
    }
}

// In a replay, F1 lists the watcher's keys: Tab is there, the game's S is not.
TEST(StateOverlay, TheHelpOfAReplayIsTheWatchers) {
    const auto has = [](std::span<const ControlHelp> keys, std::string_view k) {
        return std::any_of(keys.begin(), keys.end(), [&](const ControlHelp& c) { return c.keys == k; });
    };
    EXPECT_TRUE(has(kReplayHelp, "Tab (held)"));
    EXPECT_FALSE(has(kReplayHelp, "S"));
    EXPECT_TRUE(has(kControlHelp, "S"));
    const std::vector<std::uint8_t> picture(static_cast<std::size_t>(kW) * kH, 0);
    StateOverlay played(kW, kH, false), watched(kW, kH, true);
    const WindowState help{.in_game = true, .help = true};
    // Fewer lines, and no gamepad's: a smaller box.
    const auto box_rows = [&](StateOverlay& o) {
        Framebuffer f(kW, kH);
        const std::vector<std::uint8_t>& shown = o.over(picture, help, 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) f.set(x, y, shown[static_cast<std::size_t>(y) * kW + x]);
        return RowsOf(f, kLightBlue, 80, 82).size();
    };
    EXPECT_LT(box_rows(watched), box_rows(played));
}

}  // namespace
}  // namespace cubefall
