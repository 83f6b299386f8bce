// SPDX-License-Identifier: GPL-2.0-or-later
// The checker that fuzzing and the soak rely on must see a broken board, and
// the checked replay must play the very game a script replays.
#include <gtest/gtest.h>

#include "board/button.h"
#include "board/cube.h"
#include "board/field.h"
#include "recording/replay.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "support/board_fixture.h"
#include "support/temp_dir.h"
#include "tools/check/checked_replay.h"
#include "tools/check/invariants.h"

namespace cubefall::testing {
namespace {

class InvariantsTest : public BoardTest {
protected:
    InvariantsTest() { Restart(); }
    // A fresh playfield with a score of 20 and its label, as a piece enters.
    void Restart() {
        ClearBoard();
        Cube::Count = 20;
        COUNT = 20;
        D_COUNT = 50;
        DELAY_T = 10;
        Cube::put_t(10);
        Cube::DrawCount();
        checker = InvariantChecker{};
        checker.FieldDrawn(*platform.screen);
    }
    std::optional<std::string> Check() { return checker.Check(*platform.screen); }
    std::optional<std::string> CheckAll() { return checker.CheckAll(*platform.screen); }
    InvariantChecker checker;
};

TEST_F(InvariantsTest, AGameInProgressPasses) {
    Paint({"12.....", "345...6"});
    EXPECT_EQ(Check(), std::nullopt);
    EXPECT_EQ(CheckAll(), std::nullopt);
}

TEST_F(InvariantsTest, EachBrokenRuleIsSeen) {
    struct Case {
        const char* name;
        void (*breakIt)();
        const char* says;
        // Seen at the next pause that drew anything; the rest is left on the
        // screen once drawn, and seen at the end of play at the latest.
        bool at_the_next_pause;
    };
    const Case cases[] = {
        {"a stray pixel on the background", [] { putpixel(5, 5, 4); }, "background", false},
        {"a white box beside the playfield",
         [] {
             setfillstyle(1, 15);
             bar(Field::left - 30, 300, Field::left - 10, 310);
         },
         "background", false},
        {"a stray pixel in the screen's last corner", [] { putpixel(639, 479, 3); }, "background", false},
        {"a cut in the frame", [] { putpixel(Field::left + 50, Field::bottom + 1, 15); }, "frame", false},
        {"a cut in the frame's outer ring", [] { putpixel(Field::right + 4, Field::top + 40, 0); }, "frame", false},
        {"a cell showing a bevel colour", [] { putpixel(Field::left + 13, Field::top + 13, 9); }, "cell", true},
        {"the score falling", [] { Cube::Count = 0; }, "score", true},
        {"the threshold off the schedule", [] { D_COUNT = 60; }, "D_COUNT", true},
        {"a pause that does not match the level", [] { DELAY_T = 8; }, "DELAY_T", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_EQ(Check(), std::nullopt);
        c.breakIt();
        putpixel(0, 0, 0);  // any drawing: the checker looks again when the screen changed
        const auto at_pause = Check();
        if (c.at_the_next_pause) {
            ASSERT_TRUE(at_pause.has_value());
            EXPECT_NE(at_pause->find(c.says), std::string::npos) << *at_pause;
        }
        const auto at_end = c.at_the_next_pause ? at_pause : CheckAll();
        ASSERT_TRUE(at_end.has_value());
        EXPECT_NE(at_end->find(c.says), std::string::npos) << *at_end;
    }
}

// A label is erased to the background before the next one is drawn, so a
// label out of place is seen while it is on the screen: at the first pause
// after anything it is drawn from changed.
TEST_F(InvariantsTest, ALabelOutOfPlaceIsSeenBeforeItIsErased) {
    struct Case {
        const char* name;
        void (*change)();
    };
    const Case cases[] = {
        {"a higher score",
         [] {
             Cube::Count = 23;
         }},
        {"the score taken for the view",
         [] {
             COUNT = 23;
             Cube::Count = 23;
         }},
        {"the next level",
         [] {
             Cube::Count = 200;
             COUNT = 200;
             D_COUNT = 150;
             DELAY_T = 8;
             Cube::put_t(8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        ASSERT_EQ(Check(), std::nullopt);
        c.change();
        Button("LEVEL 1 COUNT 23", 5, 5, 1).Draw();
        const auto broken = Check();
        ASSERT_TRUE(broken.has_value());
        EXPECT_NE(broken->find("background"), std::string::npos) << *broken;
    }
}

// The checked replay leaves out the pictures but must stop the same game at
// the same moment, or a fuzzer's script would not show what it found.
TEST(CheckedReplayTest, PlaysTheGameReplayPlays) {
    auto filled = [](Scenario s, int first_row) {
        for (int c = 0; c < 7; ++c)
            for (int r = first_row; r < 14; ++r) s.cells[{c, r}] = 1 + c % 2 + 2 * (r % 2);
        return s;
    };
    Scenario moves;
    moves.seed = 12345;
    moves.keys = {{500, 0x4B00}, {900, 0x4800}, {1500, 0x3920}, {3000, 0x5000}, {4100, 0x4D00}, {4200, 0x3920}};
    moves.until = 20000;
    Scenario high = moves;
    high.screen = {640, 350};
    high.score = 560;  // the view turns over and the levels step up
    high.cells = {{{0, 13}, 1}, {{1, 13}, 1}, {{3, 12}, 4}};
    Scenario quit = moves;
    quit.keys.push_back({6000, 0x1071});
    const Scenario cases[] = {moves, high, quit, filled(moves, 4), filled(high, 6)};
    // The fuzzer keeps one screen's memory for all its games: each must start
    // on a black screen whatever the last one left there (twice round, so that
    // the plain game follows a full board).
    ScreenMemory kept;
    for (int round = 0; round < 2; ++round)
        for (const Scenario& s : cases) {
            SCOPED_TRACE(FormatScenario(s));
            ReplayResult plain;
            CheckedResult checked, on_kept;
            {
                ScopedTempDir folder;
                plain = Replay(s);
            }
            {
                ScopedTempDir folder;
                checked = CheckedReplay(s);
            }
            {
                ScopedTempDir folder;
                on_kept = CheckedReplay(s, std::nullopt, &kept);
            }
            for (const CheckedResult* c : {&checked, &on_kept}) {
                EXPECT_EQ(c->broken, std::nullopt);
                EXPECT_EQ(c->replay.exit_status, plain.exit_status);
                EXPECT_EQ(FormatReport(c->replay), FormatReport(plain));
            }
            EXPECT_FALSE(kept.empty()) << "the screen's memory was not handed back";
        }
}

// A game stopped by a bound on its work is reported with its stop time, and a
// script with that time as `until` replays the same game.
TEST(CheckedReplayTest, ABoundedGameReplaysWithItsStopAsUntil) {
    Scenario s;
    s.seed = 99;
    s.score = 560;  // pauses of 2 ms: the bound comes long before `until`
    s.keys = {{300, 0x4B00}, {700, 0x3920}, {900, 0x4800}, {1300, 0x3920}, {2000, 0x5000}};
    s.until = 60000;
    const PlayBound bounds[] = {{250, 1000000}, {1000000, 400}};
    for (const PlayBound& bound : bounds) {
        SCOPED_TRACE(std::to_string(bound.pauses) + " pauses, " + std::to_string(bound.draws) + " draws");
        CheckedResult checked;
        {
            ScopedTempDir folder;
            checked = CheckedReplay(s, bound);
        }
        ASSERT_TRUE(checked.replay.stop);
        EXPECT_EQ(checked.broken, std::nullopt);
        EXPECT_EQ(checked.replay.stop->state, "running");
        EXPECT_LT(checked.replay.stop->time_ms, 10000u);
        Scenario replayed = s;
        replayed.until = checked.replay.stop->time_ms;
        ScopedTempDir folder;
        EXPECT_EQ(FormatReport(checked.replay), FormatReport(Replay(replayed)));
    }
}

}  // namespace
}  // namespace cubefall::testing
