// SPDX-License-Identifier: GPL-2.0-or-later
// The player's keys during a fall: each poll acts on at most one waiting key.
#include <gtest/gtest.h>

#include "board/cube.h"
#include "game/controls.h"
#include "screen/globals.h"
#include "screen/platform/program.h"
#include "screen/view.h"
#include "support/board_fixture.h"
#include "support/temp_dir.h"

namespace cubefall::testing {
namespace {

constexpr std::uint16_t kLeft = 0x4B00, kRight = 0x4D00, kUp = 0x4800, kDown = 0x5000, kSpace = 0x3920;

struct Cell {
    int column, row;
};

class ControlsTest : public BoardTest {
protected:
    // Draws the piece: c1, c2 (the middle), c3, with colours 1, 2 and 3.
    void Place(Cell a, Cell b, Cell c) {
        Put(c1, a, 1);
        Put(c2, b, 2);
        Put(c3, c, 3);
    }
    void Put(Cube& cube, Cell at, int colour) {
        cube.Init(CellX(at.column), CellY(at.row), colour);
        ASSERT_EQ(cube.Draw(), 1);
    }
    // One poll with `word` waiting.
    void Poll(std::uint16_t word) {
        Press(word);
        Rotate(c1, c2, c3);
    }
    // The board's top rows, where these pieces stand.
    std::string Top(int rows = 8) const {
        std::string s;
        for (int r = 0; r < rows; ++r) s += Row(r) + "\n";
        return s;
    }
    static std::string Lines(std::initializer_list<const char*> rows) {
        std::string s;
        for (const char* r : rows) s += std::string(r) + "\n";
        return s;
    }

    Cube c1, c2, c3;
};

TEST_F(ControlsTest, UpTurnsThroughFourShapesAboutTheMiddleCube) {
    Place({3, 6}, {3, 5}, {3, 4});
    const std::string upright =
        Lines({".......", ".......", ".......", ".......", "...3...", "...2...", "...1...", "......."});
    ASSERT_EQ(Top(), upright);
    Poll(kUp);
    EXPECT_EQ(Top(), Lines({".......", ".......", ".......", ".......", "....3..", "...2...", "..1....", "......."}))
        << "rising diagonal";
    Poll(kUp);
    EXPECT_EQ(Top(), Lines({".......", ".......", ".......", ".......", ".......", "..123..", ".......", "......."}))
        << "lying";
    Poll(kUp);
    EXPECT_EQ(Top(), Lines({".......", ".......", ".......", ".......", "..3....", "...2...", "....1..", "......."}))
        << "falling diagonal";
    Poll(kUp);
    EXPECT_EQ(Top(), upright);
    EXPECT_TRUE(platform.keys.empty()) << "each turn removes its key";
}

TEST_F(ControlsTest, ATurnThatCannotBeMadeWholeMovesNoCube) {
    struct Case {
        const char* name;
        Cell a, b, c;
        std::initializer_list<Cell> blockers;
    };
    const Case cases[] = {
        // The rising diagonal would put c1 left of column 0.
        {"upright in column 0", {0, 6}, {0, 5}, {0, 4}, {}},
        {"upright in column 6", {6, 6}, {6, 5}, {6, 4}, {}},
        // The falling diagonal from lying needs the cell above left of c2.
        {"lying under a cube", {2, 5}, {3, 5}, {4, 5}, {{2, 4}}},
        // Bent: c1 and c3 in one row on both sides below... turning upright
        // would put both on the cell under c2.
        {"bent piece", {4, 7}, {3, 6}, {2, 7}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClearBoard();
        Place(k.a, k.b, k.c);
        for (Cell blocker : k.blockers) PaintCell(blocker.column, blocker.row, 6);
        const std::string before = Board();
        Poll(kUp);
        EXPECT_EQ(Board(), before);
        EXPECT_TRUE(platform.keys.empty());
        Poll(kUp);  // and the next turn finds the same case again
        EXPECT_EQ(Board(), before);
    }
}

TEST_F(ControlsTest, ArrowsStepThePieceWholeOrNotAtAll) {
    struct Case {
        const char* name;
        Cell a, b, c;
        std::uint16_t key;
        std::initializer_list<Cell> blockers;
        int moves;  // columns the whole piece moves
    };
    const Case cases[] = {
        {"lying piece right", {2, 5}, {3, 5}, {4, 5}, kRight, {}, 1},
        {"lying piece left", {2, 5}, {3, 5}, {4, 5}, kLeft, {}, -1},
        {"upright piece left", {3, 6}, {3, 5}, {3, 4}, kLeft, {}, -1},
        {"rising diagonal right", {2, 6}, {3, 5}, {4, 4}, kRight, {}, 1},
        {"lying piece against the right wall", {4, 5}, {5, 5}, {6, 5}, kRight, {}, 0},
        {"upright piece against the left wall", {0, 6}, {0, 5}, {0, 4}, kLeft, {}, 0},
        {"lying piece against a cube", {2, 5}, {3, 5}, {4, 5}, kRight, {{5, 5}}, 0},
        {"upright piece with a cube beside its top", {3, 6}, {3, 5}, {3, 4}, kRight, {{4, 4}}, 0},
        {"upright piece with a cube beside its foot", {3, 6}, {3, 5}, {3, 4}, kLeft, {{2, 6}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ClearBoard();
        for (Cell blocker : k.blockers) PaintCell(blocker.column, blocker.row, 6);
        // The expected board: the same piece shifted by `moves` columns.
        Place({k.a.column + k.moves, k.a.row}, {k.b.column + k.moves, k.b.row}, {k.c.column + k.moves, k.c.row});
        const std::string expected = Board();
        ClearBoard();
        for (Cell blocker : k.blockers) PaintCell(blocker.column, blocker.row, 6);
        Place(k.a, k.b, k.c);
        Poll(k.key);
        EXPECT_EQ(Board(), expected);
        EXPECT_TRUE(platform.keys.empty());
    }
}

TEST_F(ControlsTest, KeypadKeysActLikeTheArrowsWithOrWithoutNumLock) {
    const struct {
        std::uint16_t word;
        int column;
    } keys[] = {{0x4B34, 2}, {0x4B00, 2}, {0x4D36, 4}, {0x4D00, 4}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.word);
        ClearBoard();
        Place({3, 6}, {3, 5}, {3, 4});
        Poll(k.word);
        EXPECT_EQ(Row(5)[static_cast<std::size_t>(k.column)], '2');
    }
}

TEST_F(ControlsTest, DownCyclesTheColoursOnePlaceDown) {
    Place({3, 6}, {3, 5}, {3, 4});
    Poll(kDown);
    EXPECT_EQ(Row(4), "...1...");
    EXPECT_EQ(Row(5), "...3...");
    EXPECT_EQ(Row(6), "...2...");
    EXPECT_EQ(c1.GetColor(), 2);
    EXPECT_EQ(c2.GetColor(), 3);
    EXPECT_EQ(c3.GetColor(), 1);
}

TEST_F(ControlsTest, SpaceDropsThePieceAndSwallowsOneMoreWaitingKey) {
    Place({3, 2}, {3, 1}, {3, 0});
    Press(kSpace);
    Press(kDown);  // removed unread by the drop
    Press(kLeft);
    Rotate(c1, c2, c3);
    EXPECT_EQ(Board(), Text({"...3...", "...2...", "...1..."}));
    ASSERT_EQ(platform.keys.size(), 1);
    EXPECT_EQ(platform.keys.peek(), kLeft);
    Rotate(c1, c2, c3);  // the piece still moves where it lies
    EXPECT_EQ(Board(), Text({"..3....", "..2....", "..1...."}));
}

TEST_F(ControlsTest, SSilencesTheGameForTheRestOfTheRun) {
    Place({3, 6}, {3, 5}, {3, 4});
    const std::string before = Board();
    Poll(0x1F73);
    EXPECT_EQ(SOUND_OFF, 0x31);
    Poll(0x1F53);
    EXPECT_EQ(SOUND_OFF, 0x31);
    EXPECT_EQ(Board(), before);
    EXPECT_TRUE(platform.keys.empty());
}

TEST_F(ControlsTest, OtherKeysAreRemovedAndIgnored) {
    Place({3, 6}, {3, 5}, {3, 4});
    const std::string before = Board();
    const std::uint16_t kOtherWords[] = {0x1E61, 0x1C0D, 0x3B00, 0x0E08};
    for (std::uint16_t word : kOtherWords) {
        Poll(word);
        EXPECT_TRUE(platform.keys.empty()) << word;
    }
    Rotate(c1, c2, c3);  // no key waiting: nothing happens
    EXPECT_EQ(Board(), before);
    EXPECT_EQ(SOUND_OFF, 0);
}

TEST_F(ControlsTest, QuitKeysRunTheRecordCheckAndEndWithStatusOne) {
    // q, Q, Esc, a key with character 255, and the keys with scan codes 0x1B
    // and 0x2D whatever their character.
    const std::uint16_t quit_keys[] = {0x1071, 0x1051, 0x011B, 0x00FF, 0x1B5D, 0x1B00, 0x2D78, 0x2D58};
    for (std::uint16_t word : quit_keys) {
        SCOPED_TRACE(word);
        ScopedTempDir folder;
        Place({3, 6}, {3, 5}, {3, 4});
        COUNT = 12;
        Press(word);
        int status = -1;
        try {
            Rotate(c1, c2, c3);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ScopedTempDir::Read("result.txt"), "12");
        platform.keys.clear();
        InitGraph();  // the quit left graphics mode
        ClearBoard();
    }
}

}  // namespace
}  // namespace cubefall::testing
