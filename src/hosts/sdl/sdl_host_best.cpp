// SPDX-License-Identifier: GPL-2.0-or-later
// The game's thread between games: the name of a game that entered the best
// games, and the list of them to watch one from.
#include "hosts/sdl/best_games_screen.h"
#include "hosts/sdl/name_entry.h"
#include "hosts/sdl/sdl_host.h"

namespace cubefall {

NameEntry SdlHost::ask_name(GameSummary& game, const std::string& offered, NameFor name_for) {
    NameEntry entry(offered);
    if (!video_ok_) return entry;
    notify(name_for == NameFor::kTable ? kTableNameOn : kTextEntryOn);
    game.best.skip_name = entry.name();
    // As the screen's choices are: keys typed ahead through the end of the
    // game, and in its first second, are not the name's.
    keys_.take_keys();
    const BetweenGamesGuard guard(MonotonicNs());
    Framebuffer screen(mode_.width, mode_.height);
    while (entry.step() == NameEntry::Step::kTyping) {
        game.best.typing = entry.text();
        if (game.best.marked) game.best.games[*game.best.marked].name = entry.text();
        DrawBetweenGames(screen, game);
        show_own_screen(screen);
        const std::uint16_t word = wait_for_own_key(0);
        if (quit_requested()) break;
        if (MonotonicNs() >= guard.open_ns()) entry.feed(word);
    }
    game.best.typing.reset();
    screen_ = nullptr;
    notify(kTextEntryOff);
    return entry;
}

std::optional<std::size_t> SdlHost::choose_best_game(const std::vector<BestGame>& games, std::size_t selected,
                                                     const std::string& note) {
    if (!video_ok_) return std::nullopt;
    Framebuffer screen(mode_.width, mode_.height);
    keys_.take_keys();
    std::optional<std::size_t> chosen;
    for (;;) {
        DrawBestGamesList(screen, games, selected, note);
        show_own_screen(screen);
        const std::uint16_t word = wait_for_own_key(0);
        if (quit_requested()) break;
        const unsigned character = word & 0xFF, scan = word >> 8;
        if (character == 0x1B) break;
        if (games.empty()) continue;
        // Up and Down by where they sit, the keypad's too; the list stands
        // at its ends.
        if (scan == 0x48 && selected > 0) --selected;
        if (scan == 0x50 && selected + 1 < games.size()) ++selected;
        if (character == '\r') {
            chosen = selected;
            break;
        }
    }
    screen_ = nullptr;
    return chosen;
}

}  // namespace cubefall
