// SPDX-License-Identifier: GPL-2.0-or-later
// The game's thread, between games: the host's own screens and the keys
// that answer them.
#include "hosts/sdl/sdl_host.h"

#include "hosts/sdl/between_games_guard.h"

namespace cubefall {

// Puts a picture of the host's own on the window and waits for a key to answer it. Each screen is
// drawn into a local Framebuffer, and show_own_screen keeps only its address in screen_. The
// callers therefore set screen_ back to null before they return, when the picture ceases to exist.
void SdlHost::show_own_screen(const Framebuffer& screen) {
    screen_ = &screen;
    // One less than the picture's own generation, so the two differ and the picture counts as not
    // yet published.
    published_generation_ = screen.generation() - 1;
    publish_everything_ = true;
    publish_frame();
}

std::uint16_t SdlHost::wait_for_own_key(std::int64_t until_ns) { return keys_.next(until_ns, kQuitKey).value_or(0); }

BetweenGamesChoice SdlHost::offer_another_game(const GameSummary& game, bool guarded,
                                               const std::function<bool()>& changed) {
    if (!video_ok_) return BetweenGamesChoice::kLeave;
    Framebuffer screen(mode_.width, mode_.height);
    DrawBetweenGames(screen, game);
    show_own_screen(screen);
    // Keys typed ahead through the end of the game, and in the screen's
    // first second, are no choice: the player sees the score first. Coming
    // back to the screen, a key pressed on the way is the player's choice.
    if (guarded) keys_.take_keys();
    const BetweenGamesGuard guard(guarded ? MonotonicNs() : MonotonicNs() - BetweenGamesGuard::kGuardNs);
    BetweenGamesChoice choice = BetweenGamesChoice::kLeave;
    for (;;) {
        // A key ends the wait at once; otherwise it ends in time to show a
        // table's answer within a tenth of a second of its coming.
        const std::uint16_t word = wait_for_own_key(changed ? MonotonicNs() + 100'000'000 : 0);
        if (quit_requested()) break;
        if (changed && changed()) {
            DrawBetweenGames(screen, game);
            show_own_screen(screen);
        }
        choice = guard.choice(word, MonotonicNs());
        if (choice != BetweenGamesChoice::kNone) break;
    }
    screen_ = nullptr;
    return quit_requested() ? BetweenGamesChoice::kLeave : choice;
}

void SdlHost::show_record_not_saved(const std::string& why) {
    if (!video_ok_ || quit_requested()) return;
    Framebuffer screen(mode_.width, mode_.height);
    DrawRecordNotSaved(screen, last_picture_, why);
    show_own_screen(screen);
    // Two seconds at the longest; a key ends the wait sooner, and which key it was does not
    // matter.
    wait_for_own_key(MonotonicNs() + 2'000'000'000);
    screen_ = nullptr;
}

}  // namespace cubefall
