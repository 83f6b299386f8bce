// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The playfield: COLS x ROWS cells in the middle of the screen, painted in the
// empty-cell colour and framed. A cell is empty while its centre pixel shows
// Field::bkcolor; the playfield is the board itself.
#include <cstdint>

namespace cubefall {

class Field {
public:
    static std::int16_t bkcolor;
    static std::int16_t xmax, ymax;
    static std::int16_t left, top;      // top-left corner of cell (0, 0)
    static std::int16_t right, bottom;  // one past the last column and row

    Field() {}
    explicit Field(int c);

    static int get_left() { return left; }
    static int get_top() { return top; }

    void Draw();
    void Hide();
    void DrawBorder();
    static void AngleUp(int x1, int y1, int x2, int y2);    // top and right side
    static void AngleDown(int x1, int y1, int x2, int y2);  // bottom and left side
};

// The line under the playfield.
inline constexpr const char* kCreditLine = "CUBEFALL - 3 IN A ROW";

}  // namespace cubefall
