// SPDX-License-Identifier: GPL-2.0-or-later
// The player's pause and the help: started and ended on the window's thread,
// held on the game's.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>

namespace cubefall {

namespace {

// How long a hold waits for the stream to fade out before it closes the
// device: the speaker's latency and a device's block, with room to spare.
constexpr std::int64_t kSilenceWaitNs = 250'000'000;
constexpr std::int64_t kSilencePollNs = 5'000'000;

}  // namespace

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
    const char* title = !watching_      ? "cubefall"
                        : fast_forward_ ? "cubefall - replay, 8 times as fast (Tab)"
                                        : "cubefall - replay";
    if (text_entry_ == NameFor::kBestGames)
        title = "cubefall - your name for the best games (Enter keeps it, Esc skips)";
    if (text_entry_ == NameFor::kTable) title = "cubefall - your name on the table (Enter sends, Esc does not)";
    if (hold_ == Hold::kHelp)
        title = "cubefall - help (any key goes back)";
    else if (hold_ == Hold::kOptions)
        title = "cubefall - options (Esc goes back)";
    else if (hold_ == Hold::kNotKept)
        title = "cubefall - options not kept (any key goes back)";
    else if (hold_ != Hold::kNone)
        title = watching_ ? "cubefall - replay paused (any key goes on)" : "cubefall - paused (any key goes on)";
    else if (game_over_)
        title = watching_ ? "cubefall - replay - game over" : "cubefall - game over (any key goes on)";
    SDL_SetWindowTitle(window_, title);
}

WindowState SdlHost::window_state() const {
    return WindowState{.in_game = in_game_,
                       .help = hold_ == Hold::kHelp,
                       .options = hold_ == Hold::kOptions,
                       .not_kept = hold_ == Hold::kNotKept,
                       .paused = hold_ == Hold::kPauseKey || hold_ == Hold::kFocus,
                       .game_over = game_over_};
}

// The player's pause, on the game's thread. The game's clock stands still
// meanwhile: the chain of pauses moves on by the time held, so no fall step
// comes early and no pause is cut short. The speaker is silent while the
// game is held, and a tone that was sounding comes back for what is left of
// it, since its end is a pause's end that moved on too.
//
// The sound device is closed while the game is held, so that a paused game
// costs no more than a program waiting for its events (a paused device still
// wakes for every block); it is closed once the stream has faded out (a
// device stopped in a tone clicks), and opened again at the end on a thread
// of its own: the game goes on at once, and its stream starts at its usual
// latency behind the clock when the device plays, with the rest of the tone.
std::int64_t SdlHost::hold_while_paused() {
    if (!pause_.paused()) return 0;
    publish_frame();
    const std::int64_t start = std::max(MonotonicNs(), last_switch_ns_);
    if (sounding_hz_ != 0) speaker_.set(start, 0);
    bool stopped = false;
    if (audio_ != nullptr && audio_->playing()) {
        // The latency and one block of the device at most; a device that
        // asks for nothing meanwhile is stopped all the same.
        const std::int64_t give_up = MonotonicNs() + kSilenceWaitNs;
        bool held = pause_.paused();
        while (held && !speaker_.silent_through(start) && MonotonicNs() < give_up)
            held = pause_.hold_until(std::min(give_up, MonotonicNs() + kSilencePollNs));
        if (held) audio_->set_held(true);
        stopped = held;
    }
    pause_.hold();
    const std::int64_t end = std::max(MonotonicNs(), start);
    if (stopped) {
        speaker_.restart();
        audio_->set_held(false);
    }
    sleeper_.shift(end - start);
    if (sounding_hz_ != 0 && !going_fast_) speaker_.set(end, sounding_hz_);
    last_switch_ns_ = end;
    return end - start;
}

}  // namespace cubefall
