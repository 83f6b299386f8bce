// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A freshly drawn playfield on the headless host, with helpers to paint cubes
// from text and read the board back as text: '.' empty, '1'-'6' a cube of that
// colour, '?' anything else. Row 0 is the first line, in logical terms.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "screen/platform/platform.h"

namespace cubefall::testing {

class BoardTest : public ::testing::Test {
protected:
    explicit BoardTest(ScreenMode mode = {640, 480});

    // Paints the cubes of a board drawn as text (fewer than 14 lines: the last
    // line given is row 13, the lines above it the rows above). Draws no random
    // number.
    void Paint(std::initializer_list<const char*> rows);
    void PaintCell(int column, int row, int colour);
    // The whole board as 14 lines joined with '\n', and one row of it.
    std::string Board() const;
    std::string Row(int row) const;
    // A cleared screen with a freshly drawn empty playfield, and a score of 0.
    void ClearBoard();
    // The board as text in the shape Paint takes, for expectations.
    static std::string Text(std::initializer_list<const char*> rows);

    int CellX(int column) const;
    int CellY(int row) const;
    // Screen colour at a point, unmirrored.
    int ScreenAt(int x, int y) const;
    // Puts a key word into the keyboard buffer.
    void Press(std::uint16_t word);

    HeadlessHost host;
    Platform platform;
    ActivePlatform active;
};

// The board as a plain string of 14 lines.
std::string JoinRows(const std::vector<std::string>& rows);

}  // namespace cubefall::testing
