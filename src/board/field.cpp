// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/field.h"

#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/view.h"

namespace cubefall {

// Places the playfield in the middle of the screen and paints its frame. The constructor works out
// the edges from the screen size, and Draw, Hide and the border code measure from those static
// edges, so a Field must be built from a colour before anything is drawn. Cubes share the same
// statics.
std::int16_t Field::bkcolor = 0;
std::int16_t Field::xmax = 0;
std::int16_t Field::ymax = 0;
std::int16_t Field::left = 0;
std::int16_t Field::top = 0;
std::int16_t Field::right = 0;
std::int16_t Field::bottom = 0;

Field::Field(int c) {
    bkcolor = static_cast<std::int16_t>(c);
    xmax = static_cast<std::int16_t>(getmaxx());
    ymax = static_cast<std::int16_t>(getmaxy());
    // The halved width is cut to a whole pixel before half the board is taken off: an xmax of 639
    // gives 319.5, then 319.
    left = static_cast<std::int16_t>(static_cast<int>(static_cast<std::uint16_t>(xmax) / 2.0) - COLS * HALF_W);
    top = static_cast<std::int16_t>(static_cast<int>(static_cast<std::uint16_t>(ymax) / 2.0) - HALF_H * ROWS);
    right = static_cast<std::int16_t>(CELL_W * COLS + left);
    bottom = static_cast<std::int16_t>(CELL_H * ROWS + top);
}

void Field::Draw() {
    // Clears one pixel beyond the outermost ring; the fill below then covers the four-pixel margin
    // that DrawBorder paints over.
    Hide();
    setfillstyle(SOLID_FILL, bkcolor);
    Bar(left - 4, top - 4, right + 4, bottom + 4);
    DrawBorder();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 0);
    settextjustify(CENTER_TEXT, TOP_TEXT);
    Outtextxy(left + (static_cast<std::uint16_t>(right - left) >> 1), bottom + 20, kCreditLine);
}

void Field::Hide() {
    setfillstyle(SOLID_FILL, getbkcolor());
    Bar(left - 5, top - 5, right + 5, bottom + 5);
}

void Field::DrawBorder() {
    auto ring = [](void (*angle)(int, int, int, int), int k) {
        angle(left - k, top - k, right + k, bottom + k);
    };
    const int saved = getcolor();
    // The inner two rings yellow on top and right and cyan below and left, the
    // outer two the reverse: the frame reads as a groove around the playfield.
    setcolor(14);
    ring(AngleUp, 1);
    ring(AngleUp, 2);
    ring(AngleDown, 3);
    ring(AngleDown, 4);
    setcolor(3);
    // Both angles of a ring share its top-left and bottom-right corner pixels, so the colour drawn
    // later, cyan, keeps them.
    ring(AngleDown, 1);
    ring(AngleDown, 2);
    ring(AngleUp, 3);
    ring(AngleUp, 4);
    setcolor(saved);
}

void Field::AngleUp(int x1, int y1, int x2, int y2) {
    Line(x1, y1, x2, y1);
    Line(x2, y1, x2, y2);
}

void Field::AngleDown(int x1, int y1, int x2, int y2) {
    Line(x1, y2, x2, y2);
    Line(x1, y1, x1, y2);
}

}  // namespace cubefall
