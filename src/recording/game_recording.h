// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every game played in the window or the page is kept as a cubefall-sim
// script, which plays it again exactly: the screen, the seed the clock gave,
// the record the game's record check read, and each key that entered the
// keyboard buffer with the instant of the game's clock it entered at
// (KeyHandOver, key_hand_over.h, hands them over so that this holds).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "recording/scenario.h"

namespace cubefall {

struct PlayedGame {
    std::string version;        // of the program that played it
    std::time_t played_at = 0;  // when the game started
    ScreenMode screen{640, 480};
    std::uint32_t seed = 0;
    std::uint16_t record = 0;
    std::vector<ScriptedKey> keys;
};

// The script, under a first line that says when and by which version it
// was played ("# cubefall 1.0.0, played 2026-12-21 06:30 UTC").
std::string FormatRecording(const PlayedGame& game);

// A script that a window or the page can play again: one that only holds
// what a recording holds (screen vga, seed, record, keys). False, with why
// in `why`, for one that sets up a board, a score or a stop of its own.
bool IsWindowRecording(const Scenario& script, std::string& why);

// Why a replay of a recording did not go through it to the end (the game
// waited for a key that the recording does not have, or ended with keys of
// the recording still to come), in the words every program that plays a
// recording again says it; empty when it did.
std::string UnfinishedReplay(bool ran_out_of_keys, std::size_t keys_left);

}  // namespace cubefall
