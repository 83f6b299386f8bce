// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One sample point of a neighbourhood: where it was read, what it showed, and
// whether its cell is to be erased.
#include <cstdint>

namespace cubefall {

class Pixel {
public:
    Pixel() : x(0), y(0), color(0), flag(0) {}

    void Init(int px, int py);  // reads the colour there; the flag stays
    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetColor() const { return color; }
    int GetFlag() const { return flag; }
    void SetFlag(int f) { flag = static_cast<std::int16_t>(f); }

private:
    std::int16_t x, y, color, flag;
};

}  // namespace cubefall
