// SPDX-License-Identifier: GPL-2.0-or-later
// The table believes only what the replay of a recording gives: a whole game
// is scored by the game's own rules, and anything else is refused in the
// words `cubefall --replay` uses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "table/recordings.h"
#include "table/replay_check.h"

namespace cubefall::table {
namespace {

using testing::kQuit;
using testing::kStart;
using testing::kWhole;

ReplayBounds Bounds(std::size_t bytes = 4u << 20, std::size_t keys = 200'000, std::uint64_t game_ms = 3600'000) {
    ReplayBounds b;
    b.max_bytes = bytes;
    b.max_keys = keys;
    b.max_game_ms = game_ms;
    return b;
}

struct Accepted {
    const char* name;
    std::string text;
    ReplayBounds bounds;
    unsigned score;
    std::uint64_t length_ms;
    const char* ended;
    std::size_t keys;
};

TEST(ReplayCheck, WholeGamesAreScoredByTheirReplay) {
    const std::vector<Accepted> cases = {
        {"over", kWhole, Bounds(), 10, 154'100, "over", 1},
        {"quit, with its score", kQuit, Bounds(), 10, 120'000, "quit", 1},
        {"quit at once", kStart + "key 500 q\n", Bounds(), 0, 500, "quit", 1},
        // Each bound holds what lies on it.
        {"on every bound", kStart + "key 500 q\n", Bounds(kStart.size() + 10, 1, 500), 0, 500, "quit", 1},
        {"CRLF and a byte-order mark", "\xEF\xBB\xBFscreen vga\r\nseed 7\r\nrecord 0\r\nkey 160000 esc\r\n", Bounds(),
         10, 154'100, "over", 1},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = CheckRecording(c.text, c.bounds);
        ASSERT_TRUE(v.game) << v.refusal;
        EXPECT_EQ(v.refusal, "");
        EXPECT_EQ(v.game->score, c.score);
        EXPECT_EQ(v.game->level, 0);
        EXPECT_EQ(v.game->length_ms, c.length_ms);
        EXPECT_EQ(v.game->ended, c.ended);
        EXPECT_EQ(v.game->seed, 7u);
        EXPECT_EQ(v.game->record, 0);
        EXPECT_EQ(v.game->keys, c.keys);
        EXPECT_EQ(v.game->identity.size(), 64u);
        EXPECT_EQ(v.game->identity.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
}

struct Refused {
    const char* name;
    std::string text;
    ReplayBounds bounds;
    std::string refusal;
};

TEST(ReplayCheck, WhatIsNotAWholeGameIsRefusedInOneLine) {
    const std::string utf16("\xFF\xFEs\0c\0", 6);
    const std::string two_keys = kStart + "key 100 left\nkey 120000 esc\n";
    const std::vector<Refused> cases = {
        {"empty", "", Bounds(), "has no record line, so it is not a recording of a game"},
        {"junk", kStart + "jump 3\n", Bounds(), "line 5: unknown command 'jump'"},
        {"bytes of junk", std::string("\x01\x02\0\x7F", 4), Bounds(), "line 1: holds a NUL byte"},
        {"markup and controls", kStart + "<b>\x1b[2J\n", Bounds(), "line 5: unknown command '<b>\\x1b[2J'"},
        {"UTF-16", utf16, Bounds(), "is UTF-16 text; save it as UTF-8"},
        {"no record line", "screen vga\nseed 7\nkey 100 esc\n", Bounds(),
         "has no record line, so it is not a recording of a game"},
        {"a board of its own", kStart + "cell 0 13 1\nkey 100 esc\n", Bounds(),
         "sets up a score, cubes or a stop, which a recording of a game does not"},
        {"a score of its own", kStart + "score 900\nkey 100 esc\n", Bounds(),
         "sets up a score, cubes or a stop, which a recording of a game does not"},
        {"a stop of its own", kStart + "until 5000\n", Bounds(),
         "sets up a score, cubes or a stop, which a recording of a game does not"},
        {"the small screen", "screen ega\nseed 7\nrecord 0\nkey 100 esc\n", Bounds(),
         "was not recorded in a window (screen ega)"},
        {"ran out of keys", kStart + "key 500 space\n", Bounds(),
         "the game waits for a key that the recording does not have"},
        {"keys left over", kStart + "key 500 esc\nkey 900 left\nkey 950 left\n", Bounds(),
         "the game ended before the recording did (2 keys left over)"},
        {"beyond the bytes", kWhole, Bounds(kWhole.size() - 1),
         "more than " + std::to_string(kWhole.size() - 1) + " bytes"},
        {"beyond the bytes, in MB", std::string((1u << 20) + 1, '#'), Bounds(1u << 20), "more than 1 MB"},
        {"beyond the keys", two_keys, Bounds(4u << 20, 1), "more than 1 keys"},
        {"a key beyond the clock", kWhole, Bounds(4u << 20, 10, 159'999),
         "a key at 160000 ms, later than the 159999 ms a game may last here"},
        // No key is late, but the game itself goes on past the bound: the
        // replay is stopped there, not played out.
        {"the game beyond the clock", kStart + "key 100 left\n", Bounds(4u << 20, 10, 60'000),
         "the game goes on beyond the 1 min a game may last here"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        const Verdict v = CheckRecording(c.text, c.bounds);
        EXPECT_FALSE(v.game);
        EXPECT_EQ(v.refusal, c.refusal);
    }
}

TEST(ReplayCheck, RefuseSizeSaysWhatTheCheckSays) {
    const ReplayBounds b = Bounds(1000);
    EXPECT_FALSE(RefuseSize(1000, b));
    ASSERT_TRUE(RefuseSize(1001, b));
    EXPECT_EQ(*RefuseSize(1001, b), CheckRecording(std::string(1001, '#'), b).refusal);
}

std::string IdentityOf(const std::string& text) {
    const Verdict v = CheckRecording(text, Bounds());
    EXPECT_TRUE(v.game) << v.refusal;
    return v.game ? v.game->identity : std::string();
}

// Two sends of one game are one entry, whatever dressed them; a game with
// any key changed is another.
TEST(ReplayCheck, IdentityIsTheGameNotItsText) {
    const std::string plain = "screen vga\nseed 7\nrecord 0\nkey 100 left\nkey 120000 esc\n";
    const std::string id = IdentityOf(plain);
    for (const std::string& same : {
             std::string("# cubefall 1.0.0, played 2027-01-01 10:00 UTC\n") + plain,
             std::string("screen vga\r\nseed 7\r\n# a comment\r\nrecord 0\r\nkey 100 4b00\r\nkey 120000 011b\r\n"),
             std::string("  screen   vga\n\nseed 7\nrecord 0\nkey 100\tleft\nkey 120000 esc   \n# end\n"),
         })
        EXPECT_EQ(IdentityOf(same), id) << same;
    for (const std::string& other : {
             std::string("screen vga\nseed 7\nrecord 0\nkey 101 left\nkey 120000 esc\n"),
             std::string("screen vga\nseed 7\nrecord 0\nkey 100 right\nkey 120000 esc\n"),
             std::string("screen vga\nseed 7\nrecord 1\nkey 100 left\nkey 120000 esc\n"),
         })
        EXPECT_NE(IdentityOf(other), id) << other;
}

}  // namespace
}  // namespace cubefall::table
