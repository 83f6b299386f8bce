#pragma once
// A scenario for one headless game: the screen, the seed, a starting board and
// score, the keys the player presses and when, and where to stop.
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hosts/headless/headless_host.h"

namespace cubefall {

struct Scenario {
    ScreenMode screen{640, 480};
    std::uint32_t seed = 1;
    std::optional<std::uint16_t> score;
    std::map<std::pair<int, int>, int> cells;  // (column, row) -> colour 1 to 6
    std::vector<ScriptedKey> keys;             // in script order
    std::optional<std::uint64_t> until;
};

// Reads a scenario script. On a bad line returns false with a message that
// names the line in `error`.
bool ParseScenario(std::istream& in, Scenario& out, std::string& error);

// The script that reads back as `s`: a bug report's reproduction.
std::string FormatScenario(const Scenario& s);

bool operator==(const Scenario& a, const Scenario& b);

// The key word a script names: left right up down space s q esc x enter, or
// four hex digits. Nothing for an unknown name or the word 0000.
std::optional<std::uint16_t> KeyWordFor(const std::string& name);

}  // namespace cubefall
