// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/button.h"

#include <cstring>

#include "screen/platform/graphics.h"
#include "screen/view.h"

namespace cubefall {

// Sizes a box to its caption and paints it as nested layers: a background margin, four one-pixel
// border rings, a filled face and the centred text. The constructor fixes the corners, and the
// painting code derives its rectangles from them by fixed offsets, so those offsets must stay in
// step.
Button::Button(const char* caption, int x, int y, int c) {
    color = static_cast<std::int16_t>(c);
    maxx = static_cast<std::int16_t>(getmaxx());
    maxy = static_cast<std::int16_t>(getmaxy());
    x1 = static_cast<std::int16_t>(x);
    y1 = static_cast<std::int16_t>(y);
    std::memset(text, 0, sizeof text);
    // The last byte stays zero from the memset, so a longer caption is cut before it is measured.
    std::strncpy(text, caption, sizeof text - 1);
    x2 = static_cast<std::int16_t>(x1 + textwidth(text) + 6);
    y2 = static_cast<std::int16_t>(y1 + textheight(text) + 6);
}

void Button::Hide() {
    setfillstyle(SOLID_FILL, getbkcolor());
    // Offset 6 clears one pixel beyond the outermost ring, at 5.
    Bar(x1 - 6, y1 - 6, x2 + 6, y2 + 6);
}

void Button::Draw() {
    Hide();
    setfillstyle(SOLID_FILL, color);
    Bar(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    DrawBorder();
    // Only the drawing colour is put back; fill style, text style and justification stay changed.
    const int saved = getcolor();
    setcolor(14);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    Outtextxy(static_cast<std::uint16_t>(x1 + x2) >> 1, static_cast<std::uint16_t>(y1 + y2) >> 1, text);
    setcolor(saved);
}

void Button::DrawBorder() {
    auto ring = [this](void (*angle)(int, int, int, int), int k) {
        angle(x1 - k, y1 - k, x2 + k, y2 + k);
    };
    const int saved = getcolor();
    setcolor(1);
    ring(AngleUp, 2);
    ring(AngleUp, 3);
    ring(AngleDown, 4);
    ring(AngleDown, 5);
    // Drawn second, so colour 9 wins the two corner pixels that both angles of a ring cover.
    setcolor(9);
    ring(AngleDown, 2);
    ring(AngleDown, 3);
    ring(AngleUp, 4);
    ring(AngleUp, 5);
    setcolor(saved);
}

void Button::AngleUp(int ax1, int ay1, int ax2, int ay2) {
    Line(ax1, ay1, ax2, ay1);
    Line(ax1, ay1, ax1, ay2);
}

void Button::AngleDown(int ax1, int ay1, int ax2, int ay2) {
    Line(ax1, ay2, ax2, ay2);
    Line(ax2, ay1, ax2, ay2);
}

}  // namespace cubefall
