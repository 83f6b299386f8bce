#pragma once
// Turns arbitrary bytes into a game scenario, so that a fuzzer or a soak run
// can explore screens, seeds, starting boards, scores and key streams: the
// game's keys, every other key word, and bursts that overflow the buffer.
#include <cstddef>
#include <cstdint>

#include "tools/sim/scenario.h"

namespace cubefall {

// Each game is bounded in virtual time: a minute past its last key, at most
// ten minutes in all.
inline constexpr std::uint64_t kMaxScenarioMs = 10 * 60 * 1000;

Scenario ScenarioFromBytes(const std::uint8_t* data, std::size_t size);

}  // namespace cubefall
