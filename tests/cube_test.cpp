// SPDX-License-Identifier: GPL-2.0-or-later
// One cube: how it is drawn and erased, how it falls and steps, where it may
// be placed, and the random numbers every cube costs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "support/board_fixture.h"
#include "support/pixels.h"

namespace cubefall::testing {
namespace {

// Draws, erases, moves and places single cubes, then checks the screen pixel by pixel or as board
// text, along with the value each call returns and the position it leaves. The fixture's At makes
// a cube for a chosen cell without disturbing the random sequence, and Pixels copies the picture
// so that a test can compare before with after. COUNT selects the upright or inverted view, so it
// has to be set before anything is painted that a test will look for. Expected pixels come from
// CubePixel, a separate model of the bevel. The last two tests follow the random state itself, one
// step per number drawn.
class CubeCellTest : public BoardTest {
protected:
    explicit CubeCellTest(ScreenMode mode = {640, 480}) : BoardTest(mode) {}

    // A handle on cell (column, row) carrying `colour`; costs no random number.
    Cube At(int column, int row, int colour) {
        // Constructing a Cube advances the random state by one step, so the state is put back
        // straight afterwards. Without this, a test that uses At would shift each later random
        // number.
        const std::uint32_t saved = platform.random_state;
        Cube c;
        platform.random_state = saved;
        c.Init(CellX(column), CellY(row), colour);
        return c;
    }
    std::vector<std::uint8_t> Pixels() const { return platform.screen->pixels(); }
    // A count one above D_COUNT selects the inverted view for later drawing. Nothing is redrawn
    // here, so cubes already on the screen stay where they were painted.
    void Invert() { COUNT = static_cast<std::uint16_t>(D_COUNT + 1); }
    int Column(const Cube& c) const { return (static_cast<int>(c.x) - Field::left) / CELL_W; }
    // Inside this fixture the name hides the Row that returns a row's text by its number, so these
    // tests read the screen through Board() instead.
    int Row(const Cube& c) const { return (static_cast<int>(c.y) - Field::top) / CELL_H; }

    // Each cube is erased before the next is drawn, so each one meets an empty playfield. A failed
    // ASSERT leaves only this helper: the calling test still goes on to compare the pictures.
    void DrawAndHideEveryCell() {
        for (int col = 0; col < 7; ++col)
            for (int row = 0; row < 14; ++row) {
                Cube c = At(col, row, 1 + (col + row) % 6);
                ASSERT_EQ(c.Draw(), 1);
                ASSERT_EQ(c.Hide(), 1);
            }
    }
    // The height is worked out from the size of the saved picture, so `before` must come from the
    // same screen mode. Both corners passed on are inclusive: 640 by 480 gives x 0 to 639 and y 0
    // to 479.
    void ExpectUnchanged(const std::vector<std::uint8_t>& before) const {
        const std::vector<std::uint8_t> now = Pixels();
        const int w = getmaxx() + 1;
        auto at = [w](const std::vector<std::uint8_t>& px) {
            return [&px, w](int x, int y) {
                return int(px[static_cast<std::size_t>(y * w + x)]);
            };
        };
        testing::ExpectPixels(0, 0, w - 1, static_cast<int>(before.size()) / w - 1, at(now), at(before));
    }
};

class CubeCellEgaTest : public CubeCellTest {
protected:
    CubeCellEgaTest() : CubeCellTest({640, 350}) {}
};

// What a drawn cube looks like in the cell whose top-left pixel is (x, y):
// the cell's left column and top row stay white, the rest shows the colour
// with a bevel four rings deep inside its edge: the outer two rings bright
// (colour + 8) on top and right and black below and left, the inner two the
// reverse. Where two sides meet, the side drawn last (black) shows.
int CubePixel(int px, int py, int x, int y, int colour) {
    if (px == x || py == y) return 15;
    const int a = x + 1, b = y + 1, c = x + CELL_W - 1, e = y + CELL_H - 1;
    // The distance to the nearest edge of the coloured square, 0 on the edge itself. Ring 0 is a
    // plain border, rings 1 to 4 are the bevel, and from 5 inwards comes the face.
    const int ring = std::min({px - a, py - b, c - px, e - py});
    if (ring == 0 || ring >= 5) return colour;
    const bool top = py == b + ring, right = px == c - ring, bottom = py == e - ring, left = px == a + ring;
    // Black is tested first because two sides hold at a corner. With colour 3, ring 1 is 11 at the
    // top right but 0 at the top left, where the left side wins.
    if (ring <= 2) return (bottom || left) ? 0 : colour + 8;
    return (top || right) ? 0 : colour + 8;
}

void ExpectCubeDrawn(int x, int y, int colour) {
    testing::ExpectPixels(x, y, x + CELL_W - 1, y + CELL_H - 1, getpixel,
                          [&](int px, int py) { return CubePixel(px, py, x, y, colour); });
}

TEST_F(CubeCellTest, DrawShowsTheColourWithABevel) {
    for (int colour = 1; colour <= 6; ++colour) {
        SCOPED_TRACE(colour);
        // The cubes stand on a diagonal, from column 0, row 12 for colour 1 to column 5, row 7 for
        // colour 6, so no two share an edge and none can hide a stray pixel of another.
        Cube c = At(colour - 1, 13 - colour, colour);
        EXPECT_EQ(c.Draw(), 1);
        ExpectCubeDrawn(CellX(colour - 1), CellY(13 - colour), colour);
        EXPECT_EQ(c.TakeColor(), colour);
    }
    // The cells right of and below each cube were not touched.
    EXPECT_EQ(ScreenAt(CellX(1), CellY(12) + HALF_H), 15);
    EXPECT_EQ(ScreenAt(CellX(0) + HALF_W, CellY(13)), 15);
}

TEST_F(CubeCellEgaTest, DrawShowsTheColourWithABevelInShortCellsToo) {
    Cube c = At(6, 0, 4);
    EXPECT_EQ(c.Draw(), 1);
    ExpectCubeDrawn(CellX(6), CellY(0), 4);
}

TEST_F(CubeCellTest, DrawOnATakenCellChangesNothing) {
    PaintCell(3, 13, 2);
    const auto before = Pixels();
    // Colour 2 matches the cube already there and 5 does not: a cell showing the cube's own colour
    // still counts as taken.
    for (int colour : {2, 5}) {
        Cube c = At(3, 13, colour);
        EXPECT_EQ(c.Draw(), 0);
        EXPECT_TRUE(before == Pixels());
    }
}

TEST_F(CubeCellTest, HideOfACellShowingAnotherColourErasesNothing) {
    PaintCell(2, 10, 3);
    const auto before = Pixels();
    Cube other = At(2, 10, 5);
    EXPECT_EQ(other.Hide(), 0);
    Cube empty = At(4, 10, 5);
    EXPECT_EQ(empty.Hide(), 0);
    EXPECT_TRUE(before == Pixels());
}

TEST_F(CubeCellTest, HideErasesTheCellAndSparesTheNeighboursInBothViews) {
    for (bool inverted : {false, true}) {
        SCOPED_TRACE(inverted ? "inverted" : "normal");
        Field(15).Draw();
        COUNT = 0;
        if (inverted) Invert();
        // A cube with neighbours all round, all drawn in the view in force.
        Paint({"123", "456", "214"});
        const auto before = Pixels();
        // Paint fills the bottom rows, 11 to 13 here, so the middle 5 is at column 1, row 12.
        Cube c = At(1, 12, 5);
        EXPECT_EQ(c.Hide(), 1);
        EXPECT_EQ(Board(), Text({"123....", "4.6....", "214...."}));
        // Hide paints the cell and one pixel beyond it to the right and below:
        // the neighbours' blank left column and top row. Nothing else changes.
        const auto after = Pixels();
        const int w = getmaxx() + 1;
        const int x = CellX(1), top = CellY(12), bottom = CellY(12) + CELL_H;
        const int y1 = inverted ? MAX_Y - bottom : top, y2 = inverted ? MAX_Y - top : bottom;
        testing::ExpectPixels(
            0, 0, w - 1, MAX_Y, [&](int sx, int sy) { return int(after[sy * w + sx]); },
            [&](int sx, int sy) {
                const bool erased = sx >= x && sx <= x + CELL_W && sy >= y1 && sy <= y2;
                return erased ? 15 : int(before[sy * w + sx]);
            });
        // Since this pixel is white beforehand, the comparison above cannot tell whether Hide
        // paints it.
        EXPECT_EQ(before[y2 * w + x + CELL_W], 15) << "the corner beyond was blank already";
    }
}

// Column 6 and row 13 matter most: the extra pixel that Hide paints beyond a cell would there fall
// past the last column or row.
TEST_F(CubeCellTest, HidingACubeLeavesTheFrameWhole) {
    const auto empty = Pixels();
    DrawAndHideEveryCell();
    ExpectUnchanged(empty);
}

TEST_F(CubeCellTest, HidingACubeLeavesTheFrameWholeInTheInvertedView) {
    Invert();
    const auto empty = Pixels();
    DrawAndHideEveryCell();
    ExpectUnchanged(empty);
}

TEST_F(CubeCellTest, MoveYFallsOneCellOntoAFreeCellOnly) {
    struct Case {
        const char* what;
        int row;      // where the cube starts, in column 3
        int blocker;  // a cube below it in column 3, or -1
        int moved, row_after;
    };
    const Case cases[] = {
        {"free cell below", 5, -1, 1, 6}, {"next to the bottom row", 12, -1, 1, 13}, {"bottom row", 13, -1, 0, 13},
        {"cube below", 11, 12, 0, 11},    {"cube two below", 10, 12, 1, 11},
    };
    for (bool inverted : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (inverted ? " inverted" : ""));
            // Redrawing the field wipes the cubes of the previous case.
            Field(15).Draw();
            COUNT = 0;
            if (inverted) Invert();
            if (c.blocker >= 0) PaintCell(3, c.blocker, 6);
            Cube cube = At(3, c.row, 2);
            ASSERT_EQ(cube.Draw(), 1);
            EXPECT_EQ(cube.MoveY(), c.moved);
            EXPECT_EQ(Row(cube), c.row_after);
            // The whole board is compared, so a cube left behind in its starting row would fail
            // too.
            std::vector<std::string> rows(14, ".......");
            rows[c.row_after][3] = '2';
            if (c.blocker >= 0) rows[c.blocker][3] = '6';
            EXPECT_EQ(Board(), JoinRows(rows));
        }
}

TEST_F(CubeCellTest, MoveXStepsOnAnArrowKeyAndLeavesTheKeyWaiting) {
    struct Case {
        const char* what;
        int column, blocker;
        std::uint16_t key;
        int result, column_after;
    };
    // The result says whether an arrow key was waiting, not whether the cube moved: left from
    // column 0 returns 1 and stays in column 0. In 0x254B the 0x4B is the low byte, the character,
    // while the left arrow has it in the high byte, the scan code.
    const Case cases[] = {
        {"left", 3, -1, 0x4B00, 1, 2},
        {"right", 3, -1, 0x4D00, 1, 4},
        {"left from column 0", 0, -1, 0x4B00, 1, 0},
        {"right from column 6", 6, -1, 0x4D00, 1, 6},
        {"left into a cube", 3, 2, 0x4B00, 1, 3},
        {"right into a cube", 3, 4, 0x4D00, 1, 3},
        {"left with a cube on the other side", 3, 4, 0x4B00, 1, 2},
        {"no key", 3, -1, 0, 0, 3},
        {"up arrow", 3, -1, 0x4800, 0, 3},
        {"q", 3, -1, 0x1071, 0, 3},
        {"a 'K' character is no arrow", 3, -1, 0x254B, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field(15).Draw();
        // MoveX leaves its key in the queue, so the last case's key would otherwise be read first
        // in this one.
        platform.keys.clear();
        if (c.blocker >= 0) PaintCell(c.blocker, 13, 6);
        Cube cube = At(c.column, 13, 3);
        ASSERT_EQ(cube.Draw(), 1);
        if (c.key) Press(c.key);
        EXPECT_EQ(cube.MoveX(), c.result);
        EXPECT_EQ(Column(cube), c.column_after);
        std::string bottom = ".......";
        bottom[c.column_after] = '3';
        if (c.blocker >= 0) bottom[c.blocker] = '6';
        EXPECT_EQ(Board(), Text({bottom.c_str()}));
        EXPECT_EQ(platform.keys.size(), c.key ? 1 : 0);
        // With nothing pressed, c.key is 0, which is also what peek must give for an empty queue.
        EXPECT_EQ(platform.keys.peek(), c.key);
    }
}

TEST_F(CubeCellTest, PutXAndPutYTakeOnlyAFreeCellOfThePlayfieldAndDrawNothing) {
    PaintCell(2, 9, 4);
    struct Case {
        const char* what;
        bool column;  // put_x, else put_y
        int value;
        bool taken;
    };
    const int l = Field::left, t = Field::top;
    // Values are pixels, not cell numbers. The two cases a few pixels outside would pass a test of
    // the cell's centre alone, so they show that the cell's edge is checked as well.
    const Case cases[] = {
        {"free column", true, l + 5 * CELL_W, true},
        {"column 0", true, l, true},
        {"column 6", true, l + 6 * CELL_W, true},
        {"a column left of the playfield", true, l - CELL_W, false},
        {"left of the playfield though the centre is inside", true, l - 5, false},
        {"past the last column", true, l + 7 * CELL_W, false},
        {"a taken cell", true, l + 2 * CELL_W, false},
        {"free row", false, t + 3 * CELL_H, true},
        {"row 0", false, t, true},
        {"row 13", false, t + 13 * CELL_H, true},
        {"a row above the playfield", false, t - CELL_H, false},
        {"above the playfield though the centre is inside", false, t - 3, false},
        {"past the last row", false, t + 14 * CELL_H, false},
        {"a taken cell", false, t + 9 * CELL_H, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Column 2 for put_y, row 9 for put_x: the taken cell is in reach.
        Cube cube = At(c.column ? 0 : 2, c.column ? 9 : 0, 1);
        const unsigned x0 = cube.x, y0 = cube.y;
        const auto before = Pixels();
        if (c.column)
            cube.put_x(static_cast<unsigned>(c.value));
        else
            cube.put_y(static_cast<unsigned>(c.value));
        // Only the coordinate being set may change, and a refused value must leave both as they
        // were.
        EXPECT_EQ(cube.x, c.column && c.taken ? static_cast<unsigned>(c.value) : x0);
        EXPECT_EQ(cube.y, !c.column && c.taken ? static_cast<unsigned>(c.value) : y0);
        EXPECT_TRUE(before == Pixels());
    }
}

TEST_F(CubeCellTest, EveryCubeCostsOneRandomNumberAndTakesItsColourFromIt) {
    std::set<int> colours;
    for (int i = 0; i < 300; ++i) {
        const std::uint32_t expected = testing::NextRandomState(platform.random_state);
        Cube c;
        ASSERT_EQ(platform.random_state, expected) << "cube " << i;
        // Scales a value below 32768 to 0 to 5 by integer division: 5461 * 6 / 32768 is 0, 5462
        // gives 1 and 32767 gives 5. Init() below adds 1, so its colours run from 1 to 6.
        EXPECT_EQ(c.GetColor(), testing::RandomValue(expected) * 6 / 32768);
        colours.insert(c.GetColor());
    }
    EXPECT_EQ(colours, (std::set<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(CubeCellTest, InitDrawsAColumnAndAColourAndShowsTheLabel) {
    Cube c;
    std::set<int> columns, colours;
    for (int i = 0; i < 300; ++i) {
        // The order of the draws is fixed: the first number picks the column and the second the
        // colour.
        const std::uint32_t first = testing::NextRandomState(platform.random_state);
        const std::uint32_t second = testing::NextRandomState(first);
        c.Init();
        ASSERT_EQ(platform.random_state, second) << "init " << i;
        // The division comes before the multiplication by CELL_W, so x lands exactly on a cell's
        // left edge: 20000 * 7 / 32768 is 4, hence column 4.
        EXPECT_EQ(c.x, Field::left + testing::RandomValue(first) * 7 / 32768 * CELL_W);
        EXPECT_EQ(c.y, Field::top);
        EXPECT_EQ(c.GetColor(), testing::RandomValue(second) * 6 / 32768 + 1);
        columns.insert(Column(c));
        colours.insert(c.GetColor());
    }
    EXPECT_EQ(columns, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(colours, (std::set<int>{1, 2, 3, 4, 5, 6}));

    // The label is redrawn with the score as it is now: its box's left edge
    // moves with the caption's length.
    const int middle = (Field::top + Field::bottom) / 2;
    // Scans one line from the screen's left edge and gives the first x that is not black, or -1
    // when there is no label before the frame.
    auto label_left = [&] {
        for (int x = 0; x < Field::left - 5; ++x)  // up to the frame
            if (ScreenAt(x, middle) != 0) return x;
        return -1;
    };
    Cube::put_t(10);
    for (unsigned count : {7u, 12345u}) {
        Cube::HideCount();
        Cube::PutCount(count);
        // PutCount stores the count without drawing it, so a label found after Init() must have
        // been drawn by Init().
        EXPECT_EQ(label_left(), -1);
        c.Init();
        const std::string caption = "LEVEL 0 COUNT " + std::to_string(count);
        // The caption's right end stays put, so the longer 12345 pushes the box's left edge
        // further left than 7 does.
        EXPECT_EQ(label_left(), Field::left - 14 - 6 - textwidth(caption.c_str()) - 5) << caption;
    }
}

}  // namespace
}  // namespace cubefall::testing
