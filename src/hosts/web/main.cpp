// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall in a browser page: one game, with its record kept in the browser's
// own storage and its recording offered to keep, then an invitation to play
// again; or, when the page was given a recording, that game watched again.
#include <emscripten.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "game/main_loop.h"
#include "game/record_file.h"
#include "hosts/web/web_host.h"
#include "recording/game_recording.h"
#include "recording/replay.h"
#include "recording/scenario.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

// JavaScript bodies, which the C++ formatter would break.
// clang-format off
// The page's side, in page.js. The record is read in from the browser's
// storage, and its folder made the current folder, before main runs; a
// recording to watch is fetched or taken from the drop then, and its bytes
// wait in the page for page_take_watched.
EM_JS(double, page_seed, (), { return CubefallPage.seed(); });
EM_JS(int, page_watching, (), { return CubefallPage.watching() ? 1 : 0; });
EM_ASYNC_JS(void, page_save_record, (), { await CubefallPage.saveRecord(); });
EM_JS(void, page_finished, (int status, unsigned record, unsigned score, int beaten, const char* game_error), {
    CubefallPage.finished(status, record, score, beaten !== 0, UTF8ToString(game_error));
});
EM_JS(void, page_recorded, (const char* text), { CubefallPage.recorded(UTF8ToString(text)); });
EM_JS(void, page_watch_refused, (const char* why), { CubefallPage.watchRefused(UTF8ToString(why)); });
EM_JS(void, page_watched, (int left, unsigned score), { CubefallPage.watched(left !== 0, score); });
EM_JS(double, page_watch_size, (), { return CubefallPage.watchSize(); });
EM_JS(void, page_take_watched, (char* into, double room), { CubefallPage.takeWatched(into, room); });
// clang-format on

namespace cubefall {

namespace {

// The recording's bytes as the page was given them, undecoded (the reader
// judges them as it judges a file in the window and in cubefall-sim). The
// page never holds more than a byte past what a script may hold.
std::string TakeWatched() {
    const auto size = static_cast<std::size_t>(page_watch_size());
    std::string text(std::min(size, kScriptMaxBytes + 1), '\0');
    if (!text.empty()) page_take_watched(text.data(), static_cast<double>(text.size()));
    return text;
}

// The recording's game played again, after making sure that it is a
// recording and that the game goes through it to its end (by the same rules
// as `cubefall --replay`), so that a broken one is told before anything
// moves. Its record is the recording's: no record is read or written.
int Watch() {
    Scenario script;
    std::string why;
    if (ParseScenarioText(TakeWatched(), script, why) && IsWindowRecording(script, why)) {
        const ReplayResult trial = Replay(script);
        why = UnfinishedReplay(trial.ran_out_of_keys, trial.keys_left);
    }
    if (!why.empty()) {
        page_watch_refused(why.c_str());
        return 2;
    }
    ResetProgramState();
    WebHost host(script.seed);
    host.replay(std::move(script.keys));
    Platform platform(host);
    platform.record_override = script.record;
    const int status = run_program(platform, GameMain);
    page_watched(host.replay_left(), platform.record_check.score);
    return status;
}

}  // namespace

}  // namespace cubefall

int main() {
    // Emscripten's C library starts with a umask of 0777, under which the
    // record file the game makes would be unreadable the next time; a shell
    // would have given the game 022.
    umask(022);
    if (page_watching()) std::exit(cubefall::Watch());

    // A page address with ?seed=N replays one sequence of pieces; otherwise
    // the game seeds from the time of day, as it always does.
    const double seed = page_seed();
    std::optional<std::uint32_t> fixed;
    if (seed >= 0) fixed = static_cast<std::uint32_t>(seed);

    int status = 0;
    cubefall::RecordCheck check;
    {
        cubefall::WebHost host(fixed);
        cubefall::Platform platform(host);
        const std::time_t played_at = std::time(nullptr);
        status = cubefall::run_program(platform, cubefall::GameMain);
        check = platform.record_check;
        // Made once the game is over, never while it is played.
        if (check.done) {
            cubefall::PlayedGame game;
            game.version = CUBEFALL_VERSION;
            game.played_at = played_at;
            game.seed = host.seed();
            game.record = check.previous;
            game.keys = host.game_keys();
            page_recorded(cubefall::FormatRecording(game).c_str());
        }
    }
    if (!check.done) check.previous = cubefall::ReadRecord(cubefall::kRecordFile);
    // A new record the game wrote lives on only once the browser stores it.
    if (check.beaten && check.save_error.empty()) page_save_record();
    page_finished(status, check.previous, check.score, check.beaten, check.save_error.c_str());
    // Under Asyncify main's own return does not end the program properly.
    std::exit(status);
}
