// SPDX-License-Identifier: GPL-2.0-or-later
// Whole games on the virtual clock, from start-up to the record check.
#include <gtest/gtest.h>

#include "recording/replay.h"
#include "recording/scenario.h"
#include "support/board_fixture.h"
#include "support/temp_dir.h"

namespace cubefall::testing {
namespace {

// Fills rows from `first_row` to 13 of every column with cubes that make no
// line of three anywhere: 2 x 2 tiles of four colours.
Scenario FilledFrom(int first_row) {
    Scenario s;
    for (int c = 0; c < 7; ++c)
        for (int r = first_row; r < 14; ++r) s.cells[{c, r}] = 1 + c % 2 + 2 * (r % 2);
    return s;
}

int CubesIn(const std::vector<std::string>& board, int row) {
    int n = 0;
    for (char ch : board[static_cast<std::size_t>(row)]) n += ch != '.';
    return n;
}

TEST(GameTest, APieceFallsOneRowPerSecondAtLevelZero) {
    ScopedTempDir folder;
    Scenario s;
    s.seed = 7;
    for (std::uint64_t t : {10u, 1010u, 2010u, 5010u}) {
        s.until = t;
        const ReplayResult r = Replay(s);
        ASSERT_TRUE(r.stop);
        EXPECT_EQ(r.stop->state, "running");
        // The piece enters in rows 0 to 2 and makes its first fall step before
        // the first poll, then one more after every hundred polls of 10 ms.
        const int expected_bottom = 3 + static_cast<int>(t / 1000);
        EXPECT_EQ(r.stop->board[static_cast<std::size_t>(expected_bottom)], "....6..") << "at " << t;
        EXPECT_EQ(r.stop->board[static_cast<std::size_t>(expected_bottom + 1)], ".......") << "at " << t;
    }
}

TEST(GameTest, TheSameScriptReplaysTheSameGame) {
    ScopedTempDir folder;
    Scenario s;
    s.seed = 12345;
    s.keys = {{500, 0x4B00}, {900, 0x4800}, {1500, 0x3920}, {3000, 0x5000}, {4100, 0x4D00}};
    s.until = 30000;
    const std::string first = FormatReport(Replay(s));
    EXPECT_EQ(FormatReport(Replay(s)), first);
    s.seed = 12346;
    EXPECT_NE(FormatReport(Replay(s)), first);
}

TEST(GameTest, AGameWithoutKeysPilesUpUntilNoPieceCanEnter) {
    ScopedTempDir folder;
    Scenario s;
    s.seed = 7;
    const ReplayResult r = Replay(s);
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.stop->state, "over");
    // Pinned: replays of old games depend on every random draw staying where it is.
    EXPECT_EQ(r.stop->time_ms, 154100u);
    EXPECT_EQ(r.stop->score, 10u);
    EXPECT_EQ(JoinRows(r.stop->board),
              "...1...\n...5...\n...6...\n...5...\n...1...\n...3...\n..34..6\n"
              "..21..5\n1.51.21\n3145.66\n6424.13\n1224.15\n5213635\n5134641\n");
    // The record: 10 beats no record at all; the fanfare follows the beeps.
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "10");
    ASSERT_GE(r.tones.size(), 4u);
    EXPECT_EQ(r.tones[r.tones.size() - 4].hz, 2000u);
    EXPECT_EQ(r.tones[r.tones.size() - 2].hz, 5000u);
}

TEST(GameTest, APieceThatMeetsACubeInRowOneEndsTheGameWithOneCubeShown) {
    ScopedTempDir folder;
    const ReplayResult r = Replay(FilledFrom(1));
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.stop->state, "over");
    EXPECT_EQ(r.stop->time_ms, 0u);
    EXPECT_EQ(CubesIn(r.stop->board, 0), 1);
}

TEST(GameTest, WithRowOneFreeTwoCubesOfTheLastPieceStay) {
    ScopedTempDir folder;
    const ReplayResult r = Replay(FilledFrom(2));
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.stop->state, "over");
    EXPECT_EQ(CubesIn(r.stop->board, 0), 1);
    EXPECT_EQ(CubesIn(r.stop->board, 1), 1);
    EXPECT_EQ(r.stop->board[0].find_first_not_of('.'), r.stop->board[1].find_first_not_of('.'));
}

TEST(GameTest, AHighScoreReachesLevelFourAndTheInvertedView) {
    ScopedTempDir folder;
    Scenario s;
    s.score = 460;
    s.until = 20000;
    const ReplayResult r = Replay(s);
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.stop->state, "running");
    EXPECT_EQ(r.stop->level, 4);
    EXPECT_EQ(r.stop->delay_t, 2);
    EXPECT_EQ(r.stop->d_count, 450u);
    EXPECT_TRUE(r.stop->inverted);
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "") << "a stopped replay makes no record check";
}

TEST(GameTest, QuittingSetsARecordAndEndsWithStatusOne) {
    ScopedTempDir folder;
    Scenario s;
    s.score = 30;
    s.keys = {{2500, 0x011B}};
    const ReplayResult r = Replay(s);
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.stop->state, "quit");
    EXPECT_EQ(r.stop->time_ms, 2500u);
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "30");
    ASSERT_EQ(r.tones.size(), 4u) << "the fanfare";
    EXPECT_EQ(r.tones[0].start_ms, 2500u);

    // The same score again is no record: no fanfare, the file stays.
    const ReplayResult again = Replay(s);
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_TRUE(again.tones.empty());
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "30");
}

TEST(GameTest, SilencedGameMakesNoSoundAtAll) {
    ScopedTempDir folder;
    Scenario s;
    s.seed = 7;
    s.keys = {{100, 0x1F73}};
    const ReplayResult r = Replay(s);
    ASSERT_TRUE(r.stop);
    EXPECT_EQ(r.stop->state, "over");
    EXPECT_GT(r.stop->score, 0u);
    EXPECT_TRUE(r.tones.empty());
}

TEST(GameTest, TheLowScreenPlaysOnShorterCells) {
    ScopedTempDir folder;
    Scenario s;
    s.screen = {640, 350};
    s.seed = 7;
    const ReplayResult low = Replay(s);
    s.screen = {640, 480};
    const ReplayResult high = Replay(s);
    ASSERT_TRUE(low.stop && high.stop);
    // The rules read the board in cells, so the game is the same on both.
    EXPECT_EQ(low.stop->board, high.stop->board);
    EXPECT_EQ(low.stop->time_ms, high.stop->time_ms);
    EXPECT_EQ(low.stop->screen->height(), 350);
}

}  // namespace
}  // namespace cubefall::testing
