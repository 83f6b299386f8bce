// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/controls.h"

#include <cstdint>

#include "game/result.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/program.h"
#include "screen/platform/services.h"
#include "screen/view.h"

namespace cubefall {

namespace {

using U16 = std::uint16_t;

constexpr int kScanLeft = 0x4B, kScanRight = 0x4D, kScanUp = 0x48, kScanDown = 0x50;

void RemoveKey() { bioskey(0); }

[[noreturn]] void Quit() {
    announce(GameEvent::QuitKey);
    Result();  // a quit game can still set a record
    closegraph();
    exit_program(1);
}

bool IsQuitCharacter(int ch) { return ch == 0x51 || ch == 0x71 || ch == 0x1B || ch == 0xFF; }
bool IsQuitScan(int scan) { return scan == 0x1B || scan == 0x2D; }

bool SameCell(const Cube& a, const Cube& b) { return a.x == b.x && a.y == b.y; }

// The piece steps a column only when each of its cubes can: the cell beside it
// lies in the playfield and is free or held by another cube of the piece.
// Otherwise it stays whole where it is.
void Step(Cube& c1, Cube& c2, Cube& c3, int dir) {
    Cube* piece[3] = {&c1, &c2, &c3};
    for (Cube* c : piece) {
        const U16 nx = static_cast<U16>(c->x + dir * CELL_W);
        if (nx < static_cast<U16>(Field::left) || nx >= static_cast<U16>(Field::left + CELL_W * COLS)) return;
        bool held_by_piece = false;
        for (Cube* other : piece)
            if (other != c && other->x == nx && other->y == c->y) held_by_piece = true;
        if (!held_by_piece && Getpixel(nx + HALF_W, c->y + HALF_H) != Field::bkcolor) return;
    }
    // The cube at the leading edge goes first, so each one steps into a cell
    // that has already been cleared for it.
    auto leads = [dir](const Cube* a, const Cube* b) {
        return dir > 0 ? a->x > b->x : a->x < b->x;
    };
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (leads(piece[j], piece[i])) {
                Cube* t = piece[i];
                piece[i] = piece[j];
                piece[j] = t;
            }
    for (Cube* c : piece) c->MoveX();
}

// The turn is made whole or not at all: every placement of the case must be
// accepted and the three cubes must end on three cells, or none moves.
void Turn(Cube& c1, Cube& c2, Cube& c3) {
    c1.Hide();
    c2.Hide();
    c3.Hide();
    const U16 x1 = c1.x, y1 = c1.y, x3 = c3.x, y3 = c3.y;
    U16 want_x1 = x1, want_y1 = y1, want_x3 = x3, want_y3 = y3;
    bool turned = true;
    if (c2.y < c1.y && c2.x < c1.x) {  // c1 below right: to upright
        want_x1 = want_x3 = c2.x;
        c1.put_x(want_x1);
        c3.put_x(want_x3);
    } else if (c2.y < c1.y && c2.x > c1.x) {  // c1 below left: to lying
        want_y1 = want_y3 = c2.y;
        c1.put_y(want_y1);
        c3.put_y(want_y3);
    } else if (c2.x > c1.x && c2.y == c1.y) {  // c1 on the left: to falling diagonal
        want_x1 = static_cast<U16>(c2.x + CELL_W);
        want_x3 = static_cast<U16>(c2.x - CELL_W);
        want_y1 = static_cast<U16>(c2.y + CELL_H);
        want_y3 = static_cast<U16>(c2.y - CELL_H);
        c1.put_x(want_x1);
        c3.put_x(want_x3);
        c1.put_y(want_y1);
        c3.put_y(want_y3);
    } else if (c2.x == c1.x && c2.y < c1.y) {  // c1 below: to rising diagonal
        want_x1 = static_cast<U16>(c2.x - CELL_W);
        want_x3 = static_cast<U16>(c2.x + CELL_W);
        c1.put_x(want_x1);
        c3.put_x(want_x3);
    } else {
        turned = false;
    }
    if (turned) {
        const bool placed = c1.x == want_x1 && c1.y == want_y1 && c3.x == want_x3 && c3.y == want_y3;
        if (!placed || SameCell(c1, c2) || SameCell(c3, c2) || SameCell(c1, c3)) {
            c1.PutX(x1);
            c1.PutY(y1);
            c3.PutX(x3);
            c3.PutY(y3);
        }
    }
    c1.Draw();
    c2.Draw();
    c3.Draw();
}

// c1 takes c2's colour, c2 takes c3's, c3 takes c1's.
void CycleColours(Cube& c1, Cube& c2, Cube& c3) {
    c1.Hide();
    c2.Hide();
    c3.Hide();
    const int first = c1.GetColor();
    c1.PutColor(static_cast<unsigned>(c2.GetColor()));
    c2.PutColor(static_cast<unsigned>(c3.GetColor()));
    c3.PutColor(static_cast<unsigned>(first));
    c1.Draw();
    c2.Draw();
    c3.Draw();
}

}  // namespace

int Rotate(Cube& c1, Cube& c2, Cube& c3) {
    KEY = static_cast<std::int16_t>(bioskey(1));
    if (KEY == 0) return 0;
    const int ch = static_cast<U16>(KEY) & 0xFF;
    const int scan = (static_cast<U16>(KEY) >> 8) & 0xFF;

    if (IsQuitCharacter(ch)) Quit();
    if (ch == 0x20) {  // drop
        RemoveKey();
        while (c1.MoveY()) {}
        while (c2.MoveY()) {}
        while (c3.MoveY()) {}
    } else if (ch == 0x53 || ch == 0x73) {
        SOUND_OFF = 0x31;  // for the rest of the run
    }

    switch (scan) {
        case kScanLeft:
        case kScanRight:
            Step(c1, c2, c3, scan == kScanLeft ? -1 : 1);
            RemoveKey();
            break;
        case kScanUp:
            Turn(c1, c2, c3);
            RemoveKey();
            break;
        case kScanDown:
            CycleColours(c1, c2, c3);
            RemoveKey();
            break;
        default:
            if (IsQuitScan(scan)) Quit();
            if (bioskey(1) != 0) RemoveKey();
            break;
    }
    return 0;
}

}  // namespace cubefall
