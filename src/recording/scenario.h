// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A scenario for one headless game: the screen, the seed, a starting board and
// score, the keys the player presses and when, and where to stop.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless/headless_host.h"

namespace cubefall {

struct Scenario {
    ScreenMode screen{640, 480};
    std::uint32_t seed = 1;
    std::optional<std::uint16_t> score;
    // The record the game's record check compares with, instead of reading
    // result.txt; with it no record file is read or written.
    std::optional<std::uint16_t> record;
    std::map<std::pair<int, int>, int> cells;  // (column, row) -> colour 1 to 6
    std::vector<ScriptedKey> keys;             // in script order
    std::optional<std::uint64_t> until;
};

// What a script may hold at most. Recordings of games come from other
// players, so a file of junk must be refused before it fills memory: these are
// far beyond any game played by hand or recorded.
inline constexpr std::size_t kScriptMaxBytes = 16u << 20;
inline constexpr std::size_t kScriptMaxLineChars = 4096;  // not counting its ending

// Reads a scenario script a line at a time, never holding more than one line.
// A UTF-8 byte-order mark at its very start is passed over; no other bytes
// are decoded. On a bad line (a NUL byte, longer than kScriptMaxLineChars, or
// a directive that does not read) returns false with a message that names the
// line in `error`, and quotes what it read through Printable(); on a script of
// more than kScriptMaxBytes, with "more than 16 MB"; on one that starts with
// a UTF-16 byte-order mark, with "is UTF-16 text; save it as UTF-8".
bool ParseScenario(std::istream& in, Scenario& out, std::string& error);
// The same for a script already in memory (a browser page has no streams).
bool ParseScenarioText(std::string_view text, Scenario& out, std::string& error);

// Reads the scenario script at `path`, or on stdin for "-", in bounded
// chunks. False, with `error` starting with the file's name through
// Printable() (or "stdin"), when the script cannot be read (missing,
// unreadable, a folder, stdin closed), when `path` names something that is
// not a file (a FIFO, a device: refused without waiting on it; stdin may be
// a pipe), or when ParseScenario refuses it.
bool LoadScenario(const std::string& path, Scenario& out, std::string& error);

// The script that reads back as `s`: a bug report's reproduction.
std::string FormatScenario(const Scenario& s);

bool operator==(const Scenario& a, const Scenario& b);

// The key word a script names: left right up down space s q esc x enter, or
// four hex digits. Nothing for an unknown name or the word 0000.
std::optional<std::uint16_t> KeyWordFor(const std::string& name);

}  // namespace cubefall
