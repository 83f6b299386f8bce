// SPDX-License-Identifier: GPL-2.0-or-later
// At each new piece the score snapshot decides the view and the speed: the
// screen turns over for fifty points in every hundred, and every hundred the
// game speeds up, up to level 4.
#include <gtest/gtest.h>

#include "board/cube.h"
#include "board/field.h"
#include "game/schedule.h"
#include "screen/globals.h"
#include "screen/view.h"
#include "support/board_fixture.h"

namespace cubefall::testing {
namespace {

// Sets a score in `Cube::Count`, calls `SetCount` as at a new piece, and checks the globals it
// leaves behind: the snapshot COUNT, the threshold D_COUNT, the delay DELAY_T and the flag that
// tells whether the view is turned over. Those globals carry over from call to call, so the number
// of calls matters as much as the score. The last two tests look at the board and the screen
// instead, to see that the pile and the label follow the turn.
class ScheduleTest : public BoardTest {
protected:
    // Plays the score up to `score` in steps of at most 49, one check each.
    void ClimbTo(unsigned score) {
        // Steps below 50 cannot jump over a window of fifty points: 151 is reached as 0, 49, 98,
        // 147, 151. The loop ends after the call, so the target score itself gets its check, and a
        // target of 0 gets one.
        for (unsigned s = 0;; s = std::min(score, s + 49)) {
            Cube::Count = static_cast<std::uint16_t>(s);
            SetCount(Field::left, Field::top);
            if (s == score) break;
        }
    }
    int Level() const { return 5 - Cube::Tcount / 2; }
};

TEST_F(ScheduleTest, FollowsTheTableAsTheScoreClimbs) {
    struct Row {
        unsigned score, d_count;
        bool inverted;
        int delay_t, level;
    };
    // The rows sit on both sides of each change: 50 is still upright and 51 turned over, 100 still
    // turned over and 101 upright again. From 401 on the threshold keeps moving while delay and
    // level stay.
    const Row table[] = {
        {0, 50, false, 10, 0},   {50, 50, false, 10, 0}, {51, 50, true, 10, 0},     {100, 50, true, 10, 0},
        {101, 150, false, 8, 1}, {151, 150, true, 8, 1}, {201, 250, false, 6, 2},   {251, 250, true, 6, 2},
        {301, 350, false, 4, 3}, {351, 350, true, 4, 3}, {401, 450, false, 2, 4},   {451, 450, true, 2, 4},
        {501, 550, false, 2, 4}, {551, 550, true, 2, 4}, {1001, 1050, false, 2, 4},
    };
    for (const Row& r : table) {
        SCOPED_TRACE("score " + std::to_string(r.score));
        // The previous row left its higher threshold and shorter delay in the globals, and this
        // climb starts again from 0.
        D_COUNT = 50;
        DELAY_T = 10;
        ClimbTo(r.score);
        EXPECT_EQ(COUNT, r.score);
        EXPECT_EQ(D_COUNT, r.d_count);
        EXPECT_EQ(GetFlag() == 1, r.inverted);
        EXPECT_EQ(DELAY_T, r.delay_t);
        EXPECT_EQ(Level(), r.level);
    }
}

TEST_F(ScheduleTest, AJumpOverAWholeWindowMovesTheThresholdOneStepPerPiece) {
    // 260 is past both 150 and 250, yet the first call moves only from 50 to 150; the second, with
    // the same score, moves on to 250. The view is turned over both times because 260 exceeds
    // either threshold.
    Cube::Count = 260;
    SetCount(Field::left, Field::top);
    EXPECT_EQ(D_COUNT, 150);
    EXPECT_EQ(GetFlag(), 1);
    EXPECT_EQ(DELAY_T, 8);
    SetCount(Field::left, Field::top);
    EXPECT_EQ(D_COUNT, 250);
    EXPECT_EQ(GetFlag(), 1);
    EXPECT_EQ(DELAY_T, 6);
}

TEST_F(ScheduleTest, TheThresholdStopsAtTheLastOneThatFitsSixteenBits) {
    Cube::Count = 65535;
    // One step leads to 65450. Another would be 65550, which wraps to 14 in sixteen bits.
    D_COUNT = 65350;
    DELAY_T = 2;
    SetCount(Field::left, Field::top);
    EXPECT_EQ(D_COUNT, 65450);
    for (int piece = 0; piece < 3; ++piece) SetCount(Field::left, Field::top);
    EXPECT_EQ(D_COUNT, 65450);
    EXPECT_EQ(GetFlag(), 1);
    EXPECT_EQ(DELAY_T, 2);
}

TEST_F(ScheduleTest, TurningOverCarriesThePileToTheNewBottom) {
    Paint({"1......", "2......"});
    Cube::Count = 51;
    SetCount(Field::left, Field::top);
    ASSERT_EQ(GetFlag(), 1);
    EXPECT_EQ(Board(), Text({"2......", "1......"}));
}

TEST_F(ScheduleTest, TheLabelIsErasedWhereItStoodAndRedrawnMirrored) {
    const int x = Field::left - 20;  // a column through every label's box
    auto label_rows = [&] {
        std::vector<int> rows;
        for (int y = 0; y <= MAX_Y; ++y)
            if (ScreenAt(x, y) != 0) rows.push_back(y);
        return rows;
    };
    Cube::Count = 0;
    SetCount(Field::left, Field::top);
    const std::vector<int> normal = label_rows();
    // Two empty lists would also match below and prove nothing.
    ASSERT_FALSE(normal.empty());
    Cube::Count = 51;
    SetCount(Field::left, Field::top);
    std::vector<int> mirrored;
    // Walking backwards keeps the mirrored rows ascending, the order in which `label_rows` lists
    // them.
    for (auto it = normal.rbegin(); it != normal.rend(); ++it) mirrored.push_back(MAX_Y - *it);
    EXPECT_EQ(label_rows(), mirrored);
}

}  // namespace
}  // namespace cubefall::testing
