// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/replay.h"

#include <sstream>

#include "board/cube.h"
#include "board/field.h"
#include "game/main_loop.h"
#include "screen/globals.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"
#include "screen/view.h"

namespace cubefall {

namespace {

// Reads the game's globals and the pixels on its screen as they stand, so it has to be called at
// the very moment it describes, while the game is still running.
Snapshot Take(const std::string& state, const HeadlessHost& host) {
    Snapshot s;
    s.state = state;
    s.time_ms = host.now_ms();
    s.score = Cube::Count;
    // Whole-number division: the level rises by one for every two that Tcount falls, so 7 and 6
    // both give 2, and 0 gives 5.
    s.level = 5 - Cube::Tcount / 2;
    s.inverted = GetFlag() == 1;
    s.d_count = D_COUNT;
    s.delay_t = DELAY_T;
    s.board = BoardText();
    if (host.screen()) s.screen = *host.screen();
    return s;
}

}  // namespace

// Paints the scenario's starting cubes. Painting is not play: the random
// generator is put back afterwards, so the game draws the same pieces as
// without them.
void PaintCells(const Scenario& scenario) {
    const std::uint32_t saved = platform().random_state;
    for (const auto& [where, colour] : scenario.cells) {
        Cube c;
        // `where` is column, then row, counted from 0 at the field's top left: (2, 3) lies two
        // cell widths right and three cell heights down.
        c.Init(Field::left + where.first * CELL_W, Field::top + where.second * CELL_H, colour);
        c.Draw();
    }
    platform().random_state = saved;
}

// The board is read back from the picture: one pixel at the middle of each cell stands for the
// whole cell, rows from the top down.
std::vector<std::string> BoardText() {
    std::vector<std::string> rows;
    for (int r = 0; r < ROWS; ++r) {
        std::string row;
        for (int c = 0; c < COLS; ++c) {
            const int colour = Getpixel(Field::left + c * CELL_W + HALF_W, Field::top + r * CELL_H + HALF_H);
            // Colour 15 is an empty cell, 1 to 6 become their digit (4 gives '4'), and any other
            // colour shows as '?'.
            row += colour == 15 ? '.' : (colour >= 1 && colour <= 6) ? static_cast<char>('0' + colour) : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// One headless host serves both as the host the game runs on and as the one that is watched.
ReplayResult Replay(const Scenario& scenario, const ReplayWatch& watch, const std::string& record_file) {
    HeadlessOptions options;
    options.screen = scenario.screen;
    options.seed = scenario.seed;
    options.keys = scenario.keys;
    options.until = scenario.until;
    HeadlessHost host(options);
    return ReplayOn(host, host, scenario, watch, record_file);
}

// The game runs on `game_host`, while events, clock, tones and leftover keys are taken from
// `host`, so the two must belong to the same run. The program state is reset first, and the
// callbacks are in place before the game starts; they hold references to this call's locals.
ReplayResult ReplayOn(Host& game_host, HeadlessHost& host, const Scenario& scenario, const ReplayWatch& watch,
                      const std::string& record_file) {
    ResetProgramState();
    Platform p(game_host);
    p.record_file = record_file;
    p.record_override = scenario.record;

    ReplayResult result;
    host.on_event = [&](GameEvent event) {
        switch (event) {
            case GameEvent::FieldDrawn:
                // The score and cubes wait for this event because the cubes are nothing but
                // pixels, which need the drawn field under them.
                if (scenario.score) Cube::PutCount(*scenario.score);
                PaintCells(scenario);
                break;
            case GameEvent::QuitKey: result.stop = Take("quit", host); break;
            case GameEvent::RunEnded: result.stop = Take("over", host); break;
        }
        // Called last, so that a watcher of FieldDrawn already sees the starting cubes and score.
        if (watch.on_event) watch.on_event(event, host);
    };
    if (watch.on_delay)
        host.on_delay = [&] {
            watch.on_delay(host);
        };
    host.on_until = [&] {
        // Each stop replaces the one before: if the run goes on to a quit or an end, that later
        // snapshot is the one reported.
        result.stop = Take("running", host);
    };

    result.exit_status = run_program(p, GameMain);
    result.tones = host.tones();
    result.final_screen = host.final_screen();
    result.keys_left = host.keys_left();
    result.ran_out_of_keys = host.ran_out_of_keys();
    return result;
}

// Without a stop the report holds the tones alone.
std::string FormatReport(const ReplayResult& result) {
    std::ostringstream out;
    if (result.stop) {
        const Snapshot& s = *result.stop;
        out << "state " << s.state << '\n'
            << "time " << s.time_ms << '\n'
            << "score " << s.score << '\n'
            << "level " << s.level << '\n'
            << "view " << (s.inverted ? "inverted" : "normal") << '\n'
            << "d_count " << s.d_count << '\n'
            << "delay_t " << s.delay_t << '\n'
            << "board\n";
        for (const auto& row : s.board) out << row << '\n';
    }
    out << "tones\n";
    for (const auto& t : result.tones) out << t.start_ms << ' ' << t.hz << ' ' << t.length_ms << '\n';
    return out.str();
}

}  // namespace cubefall
