// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Turns arbitrary bytes into a game scenario, so that a fuzzer or a soak run
// can explore screens, seeds, starting boards, scores and key streams: the
// game's keys, every other key word, and bursts that overflow the buffer.
#include <cstddef>
#include <cstdint>

#include "recording/scenario.h"

namespace cubefall {

// Keys come up to half a second apart, as a quick player presses them, and
// each game is bounded in virtual time: two seconds past its last key (long
// enough for a dropped piece to land and the next to enter), at most two
// minutes in all. (The game fuzzer bounds the work of a game further, by the
// length of its input.)
inline constexpr std::uint64_t kScenarioTailMs = 2000;
inline constexpr std::uint64_t kMaxScenarioMs = 2 * 60 * 1000;

Scenario ScenarioFromBytes(const std::uint8_t* data, std::size_t size);

}  // namespace cubefall
