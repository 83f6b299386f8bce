// SPDX-License-Identifier: GPL-2.0-or-later
// Lines of three of one colour vanish, across, down or on a diagonal; each
// removal beeps and adds the cells marked plus one to the score.
#include <gtest/gtest.h>

#include "board/cube.h"
#include "board/lines.h"
#include "screen/globals.h"
#include "screen/view.h"
#include "support/board_fixture.h"
#include "support/pixels.h"

namespace cubefall::testing {
namespace {

class LinesTest : public BoardTest {
protected:
    using BoardTest::BoardTest;

    // A handle on the cube at a cell, as the piece loop holds one.
    void Handle(Cube& c, int column, int row) { c.Init(CellX(column), CellY(row), Getcolour(column, row)); }
    // The handles of an upright piece in `column`: c1 the lowest, in row `bottom`.
    void HandleUpright(Cube& c1, Cube& c2, Cube& c3, int column, int bottom) {
        Handle(c1, column, bottom);
        Handle(c2, column, bottom - 1);
        Handle(c3, column, bottom - 2);
    }
    int Getcolour(int column, int row) { return Row(row)[column] - '0'; }
    int Sweep() { return Del_All_Cub(Field::left, Field::top); }
};

TEST_F(LinesTest, LandedUprightPieceOfOneColourVanishesWholeForSeven) {
    Paint({"..2....", "..2....", "..2...."});
    Cube c1, c2, c3;
    HandleUpright(c1, c2, c3, 2, 13);
    EXPECT_EQ(Del_Cub(c1, c2, c3), 6);  // each neighbourhood marks the other two
    EXPECT_EQ(Cube::Count, 7);
    EXPECT_EQ(Board(), Text({}));
    EXPECT_EQ(c1.GetColor(), 15);
    EXPECT_EQ(c2.GetColor(), 15);
    EXPECT_EQ(c3.GetColor(), 15);
    ASSERT_EQ(host.tones().size(), 1u);
    EXPECT_EQ(host.tones()[0].hz, 2000u);
    EXPECT_EQ(host.tones()[0].length_ms, 50u);
}

TEST_F(LinesTest, PieceCompletesLinesInEveryDirection) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> before;
        std::initializer_list<const char*> after;
    };
    // The piece stands upright in column 3 on the bottom three rows given:
    // colours 4 (top), 5 and 6 (bottom). Nothing falls yet: only lines vanish.
    const Case cases[] = {
        {"across through the bottom", {"...4...", "...5...", ".666..."}, {"...4...", "...5...", "......."}},
        {"across through the middle", {"...4...", "...555.", "...6..."}, {"...4...", ".......", "...6..."}},
        {"rising diagonal", {"...4.6.", "...56..", "...6..."}, {"...4...", "...5...", "......."}},
        {"falling diagonal", {"...4...", "...54..", "...6.4."}, {".......", "...5...", "...6..."}},
        {"down onto the pile",
         {"...4...", "...5...", "...6...", "...6...", "...6..."},
         {"...4...", "...5...", ".......", ".......", "......."}},
        {"two of a colour are no line", {"...4...", "...5...", "..66..."}, {"...4...", "...5...", "..66..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBoard();
        Paint(c.before);
        const int bottom = 13 - (static_cast<int>(c.before.size()) - 3);
        Cube c1, c2, c3;
        HandleUpright(c1, c2, c3, 3, bottom);
        Del_Cub(c1, c2, c3);
        EXPECT_EQ(Board(), Text(c.after));
    }
}

TEST_F(LinesTest, CubeSharedByTwoLinesIsErasedOnceButCountedForEachNeighbourhood) {
    // The piece 3-3-3 upright in column 1 also completes a row with two more 3s
    // through its bottom cube.
    Paint({".3.....", ".3.....", "333...."});
    Cube c1, c2, c3;
    HandleUpright(c1, c2, c3, 1, 13);
    const int marked = Del_Cub(c1, c2, c3);
    EXPECT_EQ(Board(), Text({}));
    // c1's neighbourhood marks c2, c3 and both row neighbours (4); c2's marks
    // c1 and c3 (2); c3's marks c1 and c2 (2).
    EXPECT_EQ(marked, 8);
    EXPECT_EQ(Cube::Count, 9);
}

TEST_F(LinesTest, SweepMeetsARowOfFourAtItsLeftEnd) {
    Paint({"2222..."});
    EXPECT_EQ(Sweep(), 1);
    EXPECT_EQ(Board(), Text({"...2..."}));
    EXPECT_EQ(Cube::Count, 3);
    ASSERT_EQ(host.tones().size(), 1u);
    EXPECT_EQ(host.tones()[0].length_ms, 100u);
}

TEST_F(LinesTest, SweepTakesTheTopThreeOfAColumnOfFourBelowRowZero) {
    Paint({"5......", "5......", "5......", "5......"});
    EXPECT_EQ(Sweep(), 1);
    EXPECT_EQ(Board(), Text({"5......"}));
}

TEST_F(LinesTest, SweepTakesAWholeColumnOfFourThatStartsInRowZero) {
    for (int r = 0; r < 4; ++r) PaintCell(0, r, 5);
    EXPECT_EQ(Sweep(), 1);
    EXPECT_EQ(Board(), Text({}));
}

TEST_F(LinesTest, SweepNeverCentresOnRowZero) {
    for (int c = 0; c < 3; ++c) PaintCell(c, 0, 1);
    EXPECT_EQ(Sweep(), 0);
    EXPECT_EQ(Row(0), "111....");
    EXPECT_TRUE(host.tones().empty());
}

TEST_F(LinesTest, LandedPieceFindsALineLyingInRowZero) {
    // A lying piece in row 0, all one colour: only the landing test sees it.
    for (int c = 0; c < 3; ++c) PaintCell(c, 0, 1);
    Cube c1, c2, c3;
    Handle(c1, 0, 0);
    Handle(c2, 1, 0);
    Handle(c3, 2, 0);
    EXPECT_GT(Del_Cub(c1, c2, c3), 0);
    EXPECT_EQ(Board(), Text({}));
}

TEST_F(LinesTest, TheScoreStopsAtItsLargestNumberInsteadOfWrapping) {
    Cube::Count = 65530;
    Paint({"333...."});
    EXPECT_EQ(Sweep(), 1);
    EXPECT_EQ(Cube::Count, 65533);
    Paint({"444...."});
    EXPECT_EQ(Sweep(), 1);
    EXPECT_EQ(Cube::Count, 65535);
}

TEST_F(LinesTest, NothingVanishesSilently) {
    Paint({"12.....", "21....."});
    EXPECT_EQ(Sweep(), 0);
    EXPECT_EQ(Cube::Count, 0);
    EXPECT_TRUE(host.tones().empty());
}

TEST_F(LinesTest, SoundOffStillScoresButDoesNotBeep) {
    SOUND_OFF = 0x31;
    Paint({"444...."});
    EXPECT_EQ(Sweep(), 1);
    EXPECT_EQ(Cube::Count, 3);
    EXPECT_TRUE(host.tones().empty());
}

TEST_F(LinesTest, EveryNeighbourhoodBuildsSixteenCubesWhateverItMarks) {
    // Replays depend on the number of random draws: 48 cubes for a landing
    // test, marked or not, even for a cube that gravity carried away.
    Paint({"1......", "2......", "3......"});
    Cube c1, c2, c3;
    HandleUpright(c1, c2, c3, 0, 13);
    c3.PutY(CellY(5));  // a handle whose cell no longer shows it
    std::uint32_t expected = platform.random_state;
    for (int i = 0; i < 48; ++i) expected = testing::NextRandomState(expected);
    Del_Cub(c1, c2, c3);
    EXPECT_EQ(platform.random_state, expected);
}

// A probe that lands outside the playfield matches nothing, whatever the
// screen shows there.
class LowScreenLinesTest : public LinesTest {
protected:
    LowScreenLinesTest() : LinesTest(ScreenMode{640, 350}) {}
};

TEST_F(LowScreenLinesTest, BlueCubesBesideTheBlueLabelDoNotMatchIt) {
    Cube::put_t(10);
    Cube::DrawCount();  // the label's blue box lies left of row 7
    // A blue piece landed in column 0, rows 6 and 7, beside the label.
    PaintCell(0, 7, 1);
    PaintCell(0, 8, 2);
    PaintCell(0, 6, 3);
    Cube c1, c2, c3;
    Handle(c1, 0, 7);
    Handle(c2, 0, 6);
    Handle(c3, 0, 8);
    // The row-7 cube's left probes read the label's blue fill.
    ASSERT_EQ(Getpixel(CellX(0) - CELL_W + HALF_W, CellY(7) + HALF_H), 1);
    EXPECT_EQ(Del_Cub(c1, c2, c3), 0);
    EXPECT_EQ(Row(7), "1......");
    EXPECT_EQ(Cube::Count, 0);
    EXPECT_EQ(Getpixel(CellX(0) - CELL_W + HALF_W, CellY(7) + HALF_H), 1) << "the label stays whole";
}

TEST_F(LowScreenLinesTest, SweepDoesNotMatchTheLabelEither) {
    Cube::put_t(10);
    Cube::DrawCount();
    PaintCell(0, 7, 1);
    EXPECT_EQ(Sweep(), 0);
    EXPECT_EQ(Row(7), "1......");
}

TEST_F(LinesTest, LandingTestLeavesACubeThatGravityMovedToTheSweep) {
    // The piece 6 (top), 6, 1 landed bent; gravity carried its top cube from
    // row 5 down to row 12 before the landing test. The handle still names
    // row 5, where two 6s now stand beside the emptied cell: no line.
    PaintCell(2, 5, 4);
    PaintCell(3, 5, 4);
    Paint({"..6....", "..1...."});
    Cube c1, c2, c3;
    Handle(c1, 2, 13);
    Handle(c2, 2, 12);
    c3.Init(CellX(1), CellY(5), 4);  // moved away: its cell shows the playfield
    EXPECT_EQ(Del_Cub(c1, c2, c3), 0);
    EXPECT_EQ(Row(5), "..44...");
    EXPECT_EQ(Cube::Count, 0);
}

}  // namespace
}  // namespace cubefall::testing
