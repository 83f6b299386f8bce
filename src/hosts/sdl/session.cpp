// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/session.h"

#include <ctime>
#include <iostream>
#include <set>

#include "board/cube.h"
#include "game/main_loop.h"
#include "game/record_file.h"
#include "hosts/sdl/best_games.h"
#include "hosts/sdl/name_entry.h"
#include "hosts/sdl/recording.h"
#include "hosts/sdl/sdl_host.h"
#include "recording/game_recording.h"
#include "recording/replay.h"
#include "screen/globals.h"
#include "screen/platform/platform.h"
#include "screen/platform/printable.h"
#include "screen/platform/program.h"

namespace cubefall {

namespace {

// Written once the game is over, never while it is played; a recording that
// cannot be kept is told, and costs the player nothing else. Returns the
// recording, for the best games; empty when no game was played.
std::string KeepRecording(const SdlHost& host, const RecordCheck& check, std::time_t played_at,
                          const std::string& record_file) {
    if (!check.done || !host.game_seed()) return {};  // no game was played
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
    return text;
}

// What was passed over in the best games, each told once in a sitting
// however often the list is read.
class Told {
public:
    void tell(const std::vector<std::string>& lines) {
        for (const std::string& line : lines)
            if (told_.insert(line).second) std::cerr << line << '\n';
    }

private:
    std::set<std::string> told_;
};

// The best games for the screen between games after a game that ended on
// its own (in `summary`): the game among them, under the name the player
// gives it, if it entered the ten. True when the name was asked for.
bool KeepBestGame(SdlHost& host, const BestGames& best, Told& told, GameSummary& summary, const std::string& recording,
                  std::time_t played_at) {
    BestGamesList list = best.read();
    told.tell(list.passed_over);
    BestGamesShown& shown = summary.best;
    shown.games = list.games;
    BestGame game{.score = summary.score,
                  .level = 5 - Cube::Tcount / 2,
                  .length_ms = host.game_length_ms(),
                  .played_at = played_at,
                  .name = {},
                  .recording = {}};
    const std::optional<std::size_t> place = PlaceAmong(list.games, game);
    if (recording.empty() || !place) return false;
    std::string error;
    // A name is only asked for where the game can be kept.
    if (!best.prepare(error)) {
        std::cerr << "cubefall: the game was not kept among the best games: " << error << '\n';
        shown.error = error;
        return false;
    }
    shown.games.insert(shown.games.begin() + static_cast<std::ptrdiff_t>(*place), game);
    if (shown.games.size() > kBestGamesKept) shown.games.resize(kBestGamesKept);
    shown.marked = place;
    const NameEntry entry = host.ask_name(summary, best.last_name());
    game.name = entry.name();
    if (entry.step() == NameEntry::Step::kDone && !best.keep_name(game.name, error))
        std::cerr << "cubefall: the name was not kept for the next game: " << error << '\n';
    BestGames::Added added;
    const BestGamesWait wait{.limit_ms = 5000, .quit = [&] {
                                 return host.quit_requested();
                             }};
    shown = BestGamesShown{};
    if (!best.add(game, recording, wait, added, error)) {
        std::cerr << "cubefall: the game was not kept among the best games: " << error << '\n';
        shown.games = list.games;
        shown.error = error;
        return true;
    }
    told.tell(added.list.passed_over);
    shown.games = added.list.games;
    shown.marked = added.place;
    return true;
}

// The list of the best games, one of them watched at a time, until Esc.
void ShowBestGames(SdlHost& host, const BestGames& best, Told& told) {
    std::size_t selected = 0;
    std::string note;
    for (;;) {
        const BestGamesList list = best.read();
        told.tell(list.passed_over);
        if (selected >= list.games.size()) selected = list.games.empty() ? 0 : list.games.size() - 1;
        const std::optional<std::size_t> chosen = host.choose_best_game(list.games, selected, note);
        if (!chosen || host.quit_requested()) return;
        selected = *chosen;
        note.clear();
        const std::string path = best.recording_path(list.games[selected]);
        Scenario recording;
        std::string error;
        if (!CheckWatchable(path, recording, error)) {
            std::cerr << "cubefall: " << error << '\n';
            note = "this game cannot be watched: " + error;
            continue;
        }
        host.watch(recording.seed, recording.keys);
        WatchReplay(host, recording, Printable(path));
        host.stop_watching();
        if (host.quit_requested()) return;
    }
}

}  // namespace

int PlayGames(SdlHost& host, const std::string& record_folder, const std::string& record_file) {
    const BestGames best(BestGamesFolder());
    Told told;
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
        const std::string recording = KeepRecording(host, check, played_at, record_file);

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
        const bool named = KeepBestGame(host, best, told, summary, recording, played_at);
        if (host.quit_requested()) break;
        // The list and the options come back here; only the first showing
        // keeps keys typed through the game's end from choosing, and a name
        // asked for has kept them already.
        BetweenGamesChoice choice = host.offer_another_game(summary, !named);
        for (; choice == BetweenGamesChoice::kBestGames || choice == BetweenGamesChoice::kOptions;
             choice = host.offer_another_game(summary, false)) {
            if (choice == BetweenGamesChoice::kBestGames)
                ShowBestGames(host, best, told);
            else
                host.show_options();
            if (host.quit_requested()) return status;
        }
        if (choice != BetweenGamesChoice::kNewGame) break;
    }
    return status;
}

bool CheckWatchable(const std::string& path, Scenario& recording, std::string& error) {
    if (!LoadScenario(path, recording, error)) return false;
    // The file's name as the messages quote it: a name sent along with a
    // recording must not write to the terminal it is told in.
    const std::string name = Printable(path);
    std::string why;
    if (!IsWindowRecording(recording, why)) {
        error = name + ": " + why;
        return false;
    }
    const ReplayResult trial = Replay(recording);
    if (const std::string unfinished = UnfinishedReplay(trial.ran_out_of_keys, trial.keys_left); !unfinished.empty()) {
        error = name + ": " + unfinished;
        return false;
    }
    return true;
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
