// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One coloured cell: a cube of the falling piece, or a short-lived handle on a
// cell that a board rule reads, moves or erases. A Cube only knows where it is
// and which colour it carries; what the cell holds is on the screen alone.
#include <cstdint>

#include "board/field.h"

namespace cubefall {

class Cube : public Field {
public:
    // The score and the copy of the poll pause that the status label shows.
    static std::uint16_t Count;
    static std::int16_t Tcount;

    // Every new Cube draws one random number, even a handle whose colour is
    // replaced at once: replayed games depend on the number of draws.
    Cube();

    void Init();  // spawn position and colour of a new piece
    void Init(int x, int y, int c);

    void PutX(unsigned v) { x = static_cast<std::uint16_t>(v); }
    void PutY(unsigned v) { y = static_cast<std::uint16_t>(v); }
    void PutColor(unsigned v) { color = static_cast<std::int16_t>(v); }
    unsigned GetX() const { return x; }
    unsigned GetY() const { return y; }
    int GetColor() const { return color; }

    int TakeColor() const;  // what the screen shows at the cell's centre
    int Hide();
    int Draw();
    void DrawBorder(int a, int b, int c, int e);
    int MoveY();
    int MoveX();
    void put_x(unsigned v);
    void put_y(unsigned v);

    static void PutCount(unsigned v) { Count = static_cast<std::uint16_t>(v); }
    static unsigned GetCount() { return Count; }
    static void put_t(int v) { Tcount = static_cast<std::int16_t>(v); }
    static void HideCount();
    static void DrawCount();

    std::uint16_t x;
    std::uint16_t y;
    std::int16_t color;
    std::int16_t lock;
};

}  // namespace cubefall
