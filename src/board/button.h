// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A framed text box: the status label left of the playfield.
#include <cstdint>

namespace cubefall {

class Button {
public:
    // The box fits the caption as measured in the text style in force now.
    Button(const char* text, int x, int y, int c);

    void Hide();
    void Draw();
    void DrawBorder();
    static void AngleUp(int x1, int y1, int x2, int y2);    // top and left side
    static void AngleDown(int x1, int y1, int x2, int y2);  // bottom and right side

    std::int16_t x1, y1, x2, y2;
    std::int16_t maxx, maxy;
    std::int16_t color;
    char text[40];  // at most 39 characters of the caption, always terminated
};

}  // namespace cubefall
