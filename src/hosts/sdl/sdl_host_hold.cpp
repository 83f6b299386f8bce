// SPDX-License-Identifier: GPL-2.0-or-later
// The player's pause and the help: started and ended on the window's thread,
// held on the game's.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>

namespace cubefall {

void SdlHost::start_hold(Hold hold) {
    hold_ = hold;
    pause_.set_paused(true);
    repaint_all();
    update_title();
}

void SdlHost::end_hold() {
    if (hold_ == Hold::kNone) return;
    hold_ = Hold::kNone;
    pause_.set_paused(false);
    repaint_all();
    update_title();
}

void SdlHost::update_title() {
    // In a replay the recording's keys go on after its game over; the
    // watcher's keys only pause it, leave, or (Tab held) hurry it.
    const char* title = !replay_        ? "cubefall"
                        : fast_forward_ ? "cubefall - replay, 8 times as fast (Tab)"
                                        : "cubefall - replay";
    if (hold_ == Hold::kHelp)
        title = "cubefall - help (any key goes back)";
    else if (hold_ != Hold::kNone)
        title = replay_ ? "cubefall - replay paused (any key goes on)" : "cubefall - paused (any key goes on)";
    else if (game_over_)
        title = replay_ ? "cubefall - replay - game over" : "cubefall - game over (any key goes on)";
    SDL_SetWindowTitle(window_, title);
}

WindowState SdlHost::window_state() const {
    return WindowState{.in_game = in_game_,
                       .help = hold_ == Hold::kHelp,
                       .paused = hold_ == Hold::kPauseKey || hold_ == Hold::kFocus,
                       .game_over = game_over_};
}

// The player's pause, on the game's thread. The game's clock stands still
// meanwhile: the chain of pauses moves on by the time held, so no fall step
// comes early and no pause is cut short. The speaker is silent while the
// game is held, and a tone that was sounding comes back for what is left of
// it, since its end is a pause's end that moved on too.
std::int64_t SdlHost::hold_while_paused() {
    if (!pause_.paused()) return 0;
    publish_frame();
    const std::int64_t start = std::max(MonotonicNs(), last_switch_ns_);
    if (sounding_hz_ != 0) speaker_.set(start, 0);
    pause_.hold();
    const std::int64_t end = std::max(MonotonicNs(), start);
    sleeper_.shift(end - start);
    if (sounding_hz_ != 0 && !going_fast_) speaker_.set(end, sounding_hz_);
    last_switch_ns_ = end;
    return end - start;
}

}  // namespace cubefall
