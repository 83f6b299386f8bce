// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/session.h"

#include <ctime>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>

#include "board/cube.h"
#include "game/main_loop.h"
#include "game/record_file.h"
#include "hosts/sdl/best_games.h"
#include "hosts/sdl/name_entry.h"
#include "hosts/sdl/recording.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/table_sender.h"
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
    const NameEntry entry = host.ask_name(summary, best.last_name(), SdlHost::NameFor::kBestGames);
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

// The name a game goes to the table under: its name among the best games,
// the name last typed, or one asked for now (none when the player skips it).
std::optional<std::string> NameForTable(SdlHost& host, const BestGames& best, GameSummary& summary) {
    if (summary.best.marked && *summary.best.marked < summary.best.games.size())
        return summary.best.games[*summary.best.marked].name;
    if (std::string last = best.last_name(); !last.empty()) return last;
    summary.best.asked_for = "your name on the table:";
    const NameEntry entry = host.ask_name(summary, "", SdlHost::NameFor::kTable);
    summary.best.asked_for.clear();
    if (entry.step() != NameEntry::Step::kDone) return std::nullopt;
    std::string error;
    if (!best.keep_name(entry.name(), error))
        std::cerr << "cubefall: the name was not kept for the next game: " << error << '\n';
    return entry.name();
}

// The game on the screen between games sent to the table with T, once:
// its answer is shown as it comes, while the screen goes on answering keys.
class TableOffer {
public:
    TableOffer(TableSender* table, const std::string& recording, GameSummary& summary)
        : table_(table), recording_(recording), summary_(summary) {
        summary_.table.offered = table_ != nullptr && !recording_.empty();
    }

    void send(SdlHost& host, const BestGames& best) {
        if (!summary_.table.offered || summary_.table.sent) return;
        const std::optional<std::string> name = NameForTable(host, best, summary_);
        if (!name) return;  // skipped: T may be pressed again
        summary_.table.sent = true;
        summary_.table.line = "sending the game to " + table_->address() + " ...";
        sending_ = table_->send(recording_, *name);
    }

    // Whether the answer came since the screen was last drawn.
    bool answered() {
        if (!sending_) return false;
        const std::optional<TableAnswer> answer = sending_->answer();
        if (!answer) return false;
        sending_.reset();
        summary_.table.line = answer->line;
        summary_.table.taken = answer->taken;
        if (!answer->taken) std::cerr << "cubefall: the game was not sent to the table: " << answer->line << '\n';
        return true;
    }

private:
    TableSender* table_;
    const std::string& recording_;
    GameSummary& summary_;
    std::shared_ptr<const TableSend> sending_;
};

}  // namespace

int PlayGames(SdlHost& host, const std::string& record_folder, const std::string& record_file, TableSender* table,
              bool daily) {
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
        TableOffer offer(table, recording, summary);
        std::function<bool()> answered;
        if (summary.table.offered)
            answered = [&offer] {
                return offer.answered();
            };
        // The list, the options and the send come back here; only the first
        // showing keeps keys typed through the game's end from choosing, and
        // a name asked for has kept them already.
        BetweenGamesChoice choice = host.offer_another_game(summary, !named, answered);
        for (; choice == BetweenGamesChoice::kBestGames || choice == BetweenGamesChoice::kOptions ||
               choice == BetweenGamesChoice::kSendToTable;
             choice = host.offer_another_game(summary, false, answered)) {
            if (choice == BetweenGamesChoice::kBestGames)
                ShowBestGames(host, best, told);
            else if (choice == BetweenGamesChoice::kOptions)
                host.show_options();
            else
                offer.send(host, best);
            if (host.quit_requested()) return status;
        }
        // D plays today's game; a new game is of the kind the sitting began with.
        if (choice == BetweenGamesChoice::kDailyGame)
            host.play_daily(true);
        else if (choice == BetweenGamesChoice::kNewGame)
            host.play_daily(daily);
        else
            break;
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
