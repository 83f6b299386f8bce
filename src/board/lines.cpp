// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/lines.h"

#include <cstdint>

#include "screen/globals.h"
#include "screen/platform/services.h"
#include "screen/view.h"

namespace cubefall {

namespace {

using U16 = std::uint16_t;

// A probe matches only inside the playfield: beyond it lie the frame, the
// status label and the background, whose colours are no cubes even where they
// happen to equal one (the blue label beside row 7 of a low screen).
bool Matches(const Pixel& p, int c) {
    if (p.GetColor() != c) return false;
    const int cx = p.GetX() - HALF_W, cy = p.GetY() - HALF_H;
    return cx >= Field::left && cx < Field::left + CELL_W * COLS && cy >= Field::top && cy < Field::top + CELL_H * ROWS;
}

// The score stops at the largest number its 16 bits and the record file hold,
// rather than wrapping round to a few points.
void AddScore(int points) {
    const int total = Cube::Count + points;
    Cube::Count = static_cast<U16>(total > 0xFFFF ? 0xFFFF : total);
}

void Beep(unsigned ms) {
    if (SOUND_OFF) return;
    sound(2000);
    delay(ms);
    nosound();
}

}  // namespace

void Init(Pixel* P, int x, int y, int c) {
    for (int i = 0; i < kProbes; ++i)
        P[i].Init(x + PROBE_OFFSETS[i][0] * CELL_W + HALF_W, y + PROBE_OFFSETS[i][1] * CELL_H + HALF_H);
    for (const auto& t : LINE_TRIPLES) {
        const int a = t[0], b = t[1], d = t[2];
        if (!Matches(P[a], c)) continue;
        if (Matches(P[b], c)) {
            P[a].SetFlag(1);
            P[b].SetFlag(1);
        }
        if (Matches(P[d], c)) {
            P[a].SetFlag(1);
            P[d].SetFlag(1);
        }
    }
}

int Hide_Cub(Pixel* P, int i, int n) {
    Cube c;
    if (P[i].GetFlag() != 1) return n;
    c.Init(P[i].GetX() - HALF_W, P[i].GetY() - HALF_H, P[i].GetColor());
    c.Hide();
    return n + 1;
}

int Del_Cub(Cube& c1, Cube& c2, Cube& c3) {
    Pixel A[kProbes], B[kProbes], C[kProbes];
    // A cube that gravity carried away after the landing no longer stands where
    // this handle says; sampling there would match around an empty cell. Such
    // a cube is left to the sweep (its neighbourhood stays unmarked).
    auto sample = [](Pixel* P, const Cube& c) {
        if (c.TakeColor() == c.GetColor()) Init(P, c.GetX(), c.GetY(), c.GetColor());
    };
    sample(A, c2);
    sample(B, c1);
    sample(C, c3);
    int nA = 0, nB = 0, nC = 0;
    for (int i = 0; i < kProbes; ++i) {
        nA = Hide_Cub(A, i, nA);
        nB = Hide_Cub(B, i, nB);
        nC = Hide_Cub(C, i, nC);
    }
    if (nA > 0 || nC > 0 || nB > 0) {
        Beep(50);
        AddScore(nA + nC + nB + 1);
    }
    if (nB > 0) {
        c1.Hide();
        c1.PutColor(15);
    }
    if (nC > 0) {
        c3.Hide();
        c3.PutColor(15);
    }
    if (nA > 0) {
        c2.Hide();
        c2.PutColor(15);
    }
    return nA + nC + nB;
}

int Del_a_Cub(Cube& c) {
    if (c.TakeColor() != c.GetColor()) return 0;
    Pixel P[kProbes];
    Init(P, c.GetX(), c.GetY(), c.GetColor());
    int n = 0;
    for (int i = 0; i < kProbes; ++i) n = Hide_Cub(P, i, n);
    if (n > 0) {
        Beep(100);
        AddScore(n + 1);
        c.Hide();
        c.PutColor(15);
    }
    return n;
}

int Del_All_Cub(int left, int top) {
    int result = 0;
    const U16 end_y = static_cast<U16>(top + CELL_H * ROWS);
    const U16 end_x = static_cast<U16>(left + CELL_W * COLS);
    for (U16 y = static_cast<U16>(top + CELL_H); y < end_y; y = static_cast<U16>(y + CELL_H)) {
        for (U16 x = static_cast<U16>(left); x < end_x; x = static_cast<U16>(x + CELL_W)) {
            const int colour = Getpixel(x + HALF_W, y + HALF_H);
            if (colour == 15) continue;
            Cube c;
            c.Init(x, y, colour);
            if (Del_a_Cub(c) > 0) result = 1;
        }
    }
    return result;
}

}  // namespace cubefall
