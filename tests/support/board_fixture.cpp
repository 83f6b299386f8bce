// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/board_fixture.h"

#include "board/cube.h"
#include "board/field.h"
#include "game/main_loop.h"
#include "recording/replay.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/view.h"

namespace cubefall::testing {

namespace {
HeadlessOptions OptionsFor(ScreenMode mode) {
    HeadlessOptions o;
    o.screen = mode;
    return o;
}
}  // namespace

// The members are built before this body runs, in the order the class declares them: the host, the
// platform on it, then the activation, so the program-wide calls below already find a platform to
// work on.
BoardTest::BoardTest(ScreenMode mode) : host(OptionsFor(mode)), platform(host), active(platform) {
    ResetProgramState();
    COUNT = 0;
    D_COUNT = 50;
    DELAY_T = 10;
    InitGraph();
    Field field(15);
    field.Draw();
}

void BoardTest::PaintCell(int column, int row, int colour) {
    // The generator's state is put back after the cube is made and drawn, so painting never shifts
    // the random numbers a test sees later.
    const std::uint32_t saved = platform.random_state;
    Cube c;
    c.Init(CellX(column), CellY(row), colour);
    c.Draw();
    platform.random_state = saved;
}

void BoardTest::Paint(std::initializer_list<const char*> rows) {
    // Lines are aligned to the bottom: with 14 rows, three lines start at row 11 and end on row
    // 13.
    int row = ROWS - static_cast<int>(rows.size());
    for (const char* line : rows) {
        // Characters other than '1' to '6' leave their cell as it was, so painting adds to the
        // board and erases nothing.
        for (int col = 0; line[col] != '\0' && col < COLS; ++col)
            if (line[col] >= '1' && line[col] <= '6') PaintCell(col, row, line[col] - '0');
        ++row;
    }
}

std::string BoardTest::Board() const { return JoinRows(BoardText()); }
std::string BoardTest::Row(int row) const { return BoardText().at(static_cast<std::size_t>(row)); }

void BoardTest::ClearBoard() {
    cleardevice();
    Field field(15);
    field.Draw();
    Cube::Count = 0;
}

std::string BoardTest::Text(std::initializer_list<const char*> rows) {
    // The subtraction is unsigned, so at most 14 lines may be given.
    std::vector<std::string> all(14 - rows.size(), ".......");
    for (const char* r : rows) all.emplace_back(r);
    return JoinRows(all);
}

int BoardTest::CellX(int column) const { return Field::left + column * CELL_W; }
int BoardTest::CellY(int row) const { return Field::top + row * CELL_H; }
int BoardTest::ScreenAt(int x, int y) const { return getpixel(x, y); }
void BoardTest::Press(std::uint16_t word) { platform.keys.push(word); }

std::string JoinRows(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
}

}  // namespace cubefall::testing
