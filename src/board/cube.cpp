// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/cube.h"

#include <cstdio>
#include <cstring>

#include "board/button.h"
#include "board/random.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/services.h"
#include "screen/view.h"

namespace cubefall {

std::uint16_t Cube::Count = 0;
std::int16_t Cube::Tcount = 0;

namespace {

using U16 = std::uint16_t;
U16 u(int v) { return static_cast<U16>(v); }

constexpr int kScanLeft = 0x4B;
constexpr int kScanRight = 0x4D;

// Where the status label stands for a caption: its box always ends 14 pixels
// left of the playfield, vertically centred on it.
Button LabelFor(const char* caption, int colour) {
    const int x = Field::left - textwidth(caption) - 20;
    const int y = Field::top + (u(Field::bottom - Field::top) >> 1) - 3;
    return Button(caption, x, y, colour);
}

}  // namespace

Cube::Cube() : Field(), x(u(Field::left)), y(u(Field::top)), color(static_cast<std::int16_t>(random(6))), lock(0) {}

void Cube::Init() {
    x = u(random(COLS) * CELL_W + Field::left);
    y = u(Field::top);
    color = static_cast<std::int16_t>(random(6) + 1);
    DrawCount();
}

void Cube::Init(int nx, int ny, int c) {
    PutX(static_cast<unsigned>(nx));
    PutY(static_cast<unsigned>(ny));
    PutColor(static_cast<unsigned>(c));
}

int Cube::TakeColor() const { return Getpixel(x + HALF_W, y + HALF_H); }

int Cube::Hide() {
    if (TakeColor() != color) return 0;
    setfillstyle(SOLID_FILL, bkcolor);
    // Everything the cube painted, and one pixel beyond it to the right and
    // below: the blank edges of the neighbouring cells. The cell's own top row
    // is never painted by a cube, and is left alone: in the inverted view it
    // lies on the frame's inner ring when the cell is in row 0.
    Bar(x, y + 1, x + CELL_W, y + CELL_H);
    return 1;
}

int Cube::Draw() {
    if (TakeColor() != bkcolor) return 0;
    setfillstyle(SOLID_FILL, color);
    Bar(x + 1, y + 1, x + CELL_W - 1, y + CELL_H - 1);
    DrawBorder(x + 1, y + 1, x + CELL_W - 1, y + CELL_H - 1);
    return 1;
}

void Cube::DrawBorder(int a, int b, int c, int e) {
    auto inset = [&](void (*angle)(int, int, int, int), int k) {
        angle(a + k, b + k, c - k, e - k);
    };
    const int saved = getcolor();
    // A bevel: the outer two rings bright on top and right and black below and
    // left, the inner two the reverse.
    setcolor(color + 8);
    inset(AngleDown, 4);
    inset(AngleDown, 3);
    inset(AngleUp, 2);
    inset(AngleUp, 1);
    setcolor(0);
    inset(AngleUp, 4);
    inset(AngleUp, 3);
    inset(AngleDown, 2);
    inset(AngleDown, 1);
    setcolor(saved);
}

int Cube::MoveY() {
    const int below = Getpixel(x + HALF_W, y + CELL_H + HALF_H);
    if (below == bkcolor && y < u(CELL_H * ROWS + Field::top)) {
        Hide();
        y = u(y + CELL_H);
        Draw();
        return 1;
    }
    return 0;
}

int Cube::MoveX() {
    const int r = Getpixel(x + CELL_W + HALF_W, y + HALF_H);
    const int l = Getpixel(x - HALF_W, y + HALF_H);
    KEY = static_cast<std::int16_t>(bioskey(1));
    if (KEY == 0) return 0;
    const int scan = (static_cast<U16>(KEY) >> 8) & 0xFF;
    if (scan == kScanLeft) {
        if (l == bkcolor && x > u(Field::left)) {
            Hide();
            x = u(x - CELL_W);
            Draw();
        }
        return 1;
    }
    if (scan == kScanRight) {
        if (r == bkcolor && x < u(CELL_W * COLS + Field::left)) {
            Hide();
            x = u(x + CELL_W);
            Draw();
        }
        return 1;
    }
    return 0;
}

void Cube::put_x(unsigned v) {
    const U16 nv = u(static_cast<int>(v));
    if (Getpixel(nv + HALF_W, y + HALF_H) == 15 && u(Field::left) <= nv && nv < u(Field::left + CELL_W * COLS)) x = nv;
}

void Cube::put_y(unsigned v) {
    const U16 nv = u(static_cast<int>(v));
    if (Getpixel(x + HALF_W, nv + HALF_H) == 15 && u(Field::top) <= nv && nv < u(Field::top + CELL_H * ROWS)) y = nv;
}

void Cube::HideCount() {
    // Wide enough to clear any label the game can show.
    char blank[29];
    std::memset(blank, ' ', 28);
    blank[28] = '\0';
    LabelFor(blank, 1).Hide();
}

void Cube::DrawCount() {
    setcolor(14);
    // The score is shown as the unsigned number it is, so a score past 32767
    // does not turn negative on the label.
    char caption[40];
    std::snprintf(caption, sizeof caption, "LEVEL %d COUNT %u", 5 - Tcount / 2, static_cast<unsigned>(Count));
    LabelFor(caption, 1).Draw();
}

}  // namespace cubefall
