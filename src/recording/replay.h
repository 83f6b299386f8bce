// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Plays one whole game of a scenario on the headless host and describes the
// moment it stopped.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "recording/scenario.h"
#include "screen/platform/framebuffer.h"

namespace cubefall {

// The game as it stood when it stopped.
struct Snapshot {
    std::string state;  // over, quit or running
    std::uint64_t time_ms = 0;
    unsigned score = 0;
    int level = 0;
    bool inverted = false;
    unsigned d_count = 0;
    int delay_t = 0;
    std::vector<std::string> board;  // row 0 first: '.' empty, '1'-'6' a cube, '?' else
    std::optional<Framebuffer> screen;
};

struct ReplayResult {
    int exit_status = 0;
    std::optional<Snapshot> stop;  // missing only if graphics could not start
    std::vector<ToneRecord> tones;
    std::optional<Framebuffer> final_screen;  // as graphics mode was left
    // Whether the game went through the script to its end: no key left
    // over, and no blocking read that found the script out of keys.
    std::size_t keys_left = 0;
    bool ran_out_of_keys = false;
};

// Lets a caller look at the game while it runs, e.g. to check it.
struct ReplayWatch {
    std::function<void(GameEvent, const HeadlessHost&)> on_event;  // after the replay's own handling
    std::function<void(const HeadlessHost&)> on_delay;
};

// Plays `scenario` with the record in `record_file` (empty: result.txt in
// the current folder), unless the scenario gives its own record.
ReplayResult Replay(const Scenario& scenario, const ReplayWatch& watch = {}, const std::string& record_file = {});

// The same on `game_host`, a host that hands its clock, screen and tones to
// `host` (or is it) but may give the game its keys in its own way; the
// scenario's keys are not used then, only its starting board and record.
ReplayResult ReplayOn(Host& game_host, HeadlessHost& host, const Scenario& scenario, const ReplayWatch& watch = {},
                      const std::string& record_file = {});

// Paints the scenario's starting cubes on the playfield just drawn, leaving
// the random generator as it was, so the game draws the same pieces.
void PaintCells(const Scenario& scenario);

// The playfield as text, read through the mirrored view now in force.
std::vector<std::string> BoardText();

// The report the replay tool prints.
std::string FormatReport(const ReplayResult& result);

}  // namespace cubefall
