// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/session.h"

#include <ctime>
#include <iostream>

#include "game/main_loop.h"
#include "game/record_file.h"
#include "hosts/sdl/recording.h"
#include "hosts/sdl/sdl_host.h"
#include "recording/game_recording.h"
#include "screen/globals.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

namespace cubefall {

namespace {

// Written once the game is over, never while it is played; a recording that
// cannot be kept is told, and costs the player nothing else.
void KeepRecording(const SdlHost& host, const RecordCheck& check, std::time_t played_at,
                   const std::string& record_file) {
    if (!check.done || !host.game_seed()) return;  // no game was played
    PlayedGame game;
    game.version = CUBEFALL_VERSION;
    game.played_at = played_at;
    game.screen = host.screen_mode();
    game.seed = *host.game_seed();
    game.record = check.previous;
    game.keys = host.game_keys();
    const std::string text = FormatRecording(game);
    std::string error;
    const std::string last = LastGamePath();
    if (!last.empty() && !WriteRecording(last, text, true, error))
        std::cerr << "cubefall: the game's recording was not kept: " << error << '\n';
    if (!record_file.empty() && !WriteRecording(record_file, text, false, error))
        std::cerr << "cubefall: the game's recording was not written: " << error << '\n';
}

}  // namespace

int PlayGames(SdlHost& host, const std::string& record_folder, const std::string& record_file) {
    int status = 0;
    for (;;) {
        // Every game starts from the program's state at load: the view
        // upright, the score 0, the sound on, an empty keyboard buffer.
        ResetProgramState();
        Platform platform(host);
        platform.record_folder = record_folder;
        host.begin_game();
        const std::time_t played_at = std::time(nullptr);
        status = run_program(platform, GameMain);
        const RecordCheck check = platform.record_check;
        platform.flush_deferred_messages();
        KeepRecording(host, check, played_at, record_file);

        // Closing the window or a signal leaves at once, whenever it came.
        if (host.quit_requested()) break;
        // A quit key leaves the program as it always has, after its record check.
        if (status != 0) {
            if (!check.save_error.empty()) host.show_record_not_saved(check.save_error);
            break;
        }
        GameSummary summary;
        summary.score = check.score;
        summary.new_record = check.beaten;
        summary.save_error = check.save_error;
        summary.record = check.beaten && check.save_error.empty() ? check.score : check.previous;
        if (!host.offer_another_game(summary)) break;
    }
    return status;
}

int WatchReplay(SdlHost& host, const Scenario& recording, const std::string& name) {
    ResetProgramState();
    Platform platform(host);
    platform.record_override = recording.record;
    host.begin_game();
    int status = run_program(platform, GameMain);
    platform.flush_deferred_messages();
    // Keys the watcher left before are not the recording's fault.
    const std::size_t keys_left = host.replay_left() ? 0 : host.replay_keys_left();
    if (const std::string unfinished = UnfinishedReplay(host.replay_ran_out(), keys_left); !unfinished.empty()) {
        std::cerr << "cubefall: " << name << ": " << unfinished << '\n';
        status = 2;
    }
    return status;
}

}  // namespace cubefall
