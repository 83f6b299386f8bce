// SPDX-License-Identifier: GPL-2.0-or-later
// Gravity closes every gap in one pass, towards the logical bottom.
#include <gtest/gtest.h>

#include "board/field.h"
#include "board/gravity.h"
#include "screen/globals.h"
#include "support/board_fixture.h"

namespace cubefall::testing {
namespace {

class GravityTest : public BoardTest {
protected:
    void Settle() { Down_All_Cub(Field::left, Field::top); }
};

TEST_F(GravityTest, ColumnsCompactInOnePassKeepingTheirOrder) {
    PaintCell(0, 3, 1);
    PaintCell(0, 9, 2);
    PaintCell(1, 0, 3);                                       // row 0 falls like any other
    for (int r = 0; r < 14; ++r) PaintCell(6, r, 1 + r % 6);  // a full column stays
    Settle();
    std::string expected;
    for (int r = 0; r < 14; ++r) {
        std::string row = ".......";
        if (r == 12) row[0] = '1';
        if (r == 13) row[0] = '2', row[1] = '3';
        row[6] = static_cast<char>('1' + r % 6);
        expected += row + "\n";
    }
    EXPECT_EQ(Board(), expected);
}

TEST_F(GravityTest, ASettledPileIsLeftAlone) {
    Paint({"12.....", "345...6"});
    const std::uint32_t draws = platform.random_state;
    Settle();
    EXPECT_EQ(Board(), Text({"12.....", "345...6"}));
    EXPECT_EQ(platform.random_state, draws) << "no cube is built when nothing moves";
}

TEST_F(GravityTest, InTheInvertedViewThePileFallsToTheTopOfTheScreen) {
    Paint({"5......", "6......"});
    const int x = CellX(0) + HALF_W;
    COUNT = 51;  // past D_COUNT 50: the view turns over
    // Logically the cubes now hang in rows 0 and 1, over an empty column.
    EXPECT_EQ(Row(0), "6......");
    EXPECT_EQ(Row(1), "5......");
    Settle();
    EXPECT_EQ(Board(), Text({"6......", "5......"}));
    COUNT = 0;
    // On the screen the pile now lies at the top of the playfield.
    EXPECT_EQ(ScreenAt(x, MAX_Y - (CellY(13) + HALF_H)), 5);
    EXPECT_EQ(ScreenAt(x, MAX_Y - (CellY(12) + HALF_H)), 6);
    EXPECT_EQ(Row(0), "5......");
    EXPECT_EQ(Row(1), "6......");
}

}  // namespace
}  // namespace cubefall::testing
