// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the table believes of a game sent to it: only what replaying its keys
// under the game's own rules gives, never what the sender says. The check is
// a pure function of the recording's bytes and the bounds; it runs the game,
// whose state is program-wide, so the server calls it in a worker process
// (replay_pool.h), never on its own threads.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cubefall::table {

// How much one send may make a worker do. A recording is the keys of one
// game; these are far beyond a game played by hand, and keep a send of junk
// or of a game that never ends from holding a worker.
struct ReplayBounds {
    std::size_t max_bytes = 4u << 20;              // the recording's text
    std::size_t max_keys = 200'000;                // key lines
    std::uint64_t max_game_ms = 12ull * 3600'000;  // the game's own clock at its last key and at its end
};

// A game as its replay ended it.
struct CheckedGame {
    unsigned score = 0;
    int level = 0;
    std::uint64_t length_ms = 0;  // the game's clock when it ended
    std::string ended;            // "over" (a piece could not enter) or "quit" (a quit key)
    std::uint32_t seed = 0;
    std::uint16_t record = 0;
    std::size_t keys = 0;
    // The lowercase hex SHA-256 of the recording's screen, seed, record and
    // key lines in a canonical form (as FormatScenario writes them: "screen
    // vga\nseed N\nrecord N\n" and "key T hhhh\n" per key, in the
    // recording's order): two sends of one game have the same identity
    // whatever their comments, line endings, spacing, key names or version
    // line.
    std::string identity;
};

struct Verdict {
    std::optional<CheckedGame> game;  // set when the recording is a whole game
    std::string refusal;              // one line, as `cubefall --replay` says it, when not
};

// Reads `text` as the window and the page write a recording (the hardened
// reader, recording/scenario.h), refuses what is not a recording of a whole
// game (a board, a score or a stop of its own, keys left over or running
// out before the game ended, beyond `bounds`), and replays it headless.
Verdict CheckRecording(std::string_view text, const ReplayBounds& bounds);

// The refusal of a recording of `bytes` bytes beyond `bounds`, in the words
// CheckRecording uses, for a caller that must not hand it on at all (the
// server's body limit, the pool before it ties up a worker); nothing within.
std::optional<std::string> RefuseSize(std::size_t bytes, const ReplayBounds& bounds);

}  // namespace cubefall::table
