// SPDX-License-Identifier: GPL-2.0-or-later
// The game's thread, between games: the host's own screens and the keys
// that answer them.
#include "hosts/sdl/sdl_host.h"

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

bool SdlHost::offer_another_game(const GameSummary& game) {
    if (!video_ok_) return false;
    Framebuffer screen(mode_.width, mode_.height);
    DrawBetweenGames(screen, game);
    show_own_screen(screen);
    bool again = false;
    for (;;) {
        const std::uint16_t word = wait_for_own_key(0);
        // Asked before the key is looked at, so a quit wins over whatever word came with it.
        if (quit_requested()) break;
        const unsigned character = word & 0xFF;
        if (character == '\r' || character == ' ') {
            again = true;
            break;
        }
        if (character == 0x1B) break;
    }
    screen_ = nullptr;
    return again;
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
