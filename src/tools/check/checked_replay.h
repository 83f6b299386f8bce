#pragma once
// A replay whose screen and counters are checked from the empty playfield to
// the end of play (the record check afterwards clears the screen for its own
// picture, and is not checked).
#include <optional>
#include <string>

#include "tools/sim/replay.h"

namespace cubefall {

struct CheckedResult {
    ReplayResult replay;
    std::optional<std::string> broken;  // the first rule found broken
};

CheckedResult CheckedReplay(const Scenario& scenario);

}  // namespace cubefall
