// SPDX-License-Identifier: GPL-2.0-or-later
// The game's thread, while a recording is watched: its keys fed to the game
// at their times, and the watcher leaving.
#include "hosts/sdl/sdl_host.h"

#include <algorithm>

#include "screen/platform/program.h"

namespace cubefall {

void SdlHost::replay(std::uint32_t seed, std::vector<ScriptedKey> keys) {
    replay_.emplace(std::move(keys));
    replay_seed_ = seed;
    keeps_no_settings_ = true;
}

// A best game watched from its list: the same replay, begun and ended
// between games; the window's thread learns of it in order with the
// game's screen opening and closing.
void SdlHost::watch(std::uint32_t seed, std::vector<ScriptedKey> keys) {
    replay_.emplace(std::move(keys));
    replay_seed_ = seed;
    replay_left_ = false;
    notify(kWatchBegan);
}

void SdlHost::stop_watching() {
    replay_.reset();
    replay_left_ = false;
    going_fast_ = false;
    notify(kWatchEnded);
}

// The blocking read of a replay: it lasts as long as the player's did, then
// takes the next recorded key at its time.
void SdlHost::wait_for_replayed_key(KeyBuffer& buffer) {
    const std::optional<std::uint64_t> wait = replay_->wait_ms(hand_over_.now_ms());
    if (!wait) {
        tone(0);
        exit_program(2);
    }
    const std::uint64_t wait_ms = *wait;
    // In slices, so that the watcher can leave during a long wait, or hold
    // Tab to shorten it; the time paused does not count. Only the real sleep
    // is bounded: the game's clock takes the whole recorded wait.
    for (std::int64_t left = RealWaitNs(wait_ms); left > 0;) {
        leave_replay_if_asked();
        const std::int64_t speed = replay_speed();
        const std::int64_t start = MonotonicNs();
        const bool slept = pause_.sleep_until(start + std::min<std::int64_t>(left / speed, 50'000'000));
        left -= std::max<std::int64_t>(MonotonicNs() - start, 1) * speed;
        if (!slept) hold_while_paused();
    }
    hand_over_.waited(wait_ms);
    replay_->hand_due(hand_over_, buffer);
}

// A recording plays at the pace it was played, or eight times as fast while
// the watcher holds Tab. Fast, the speaker is silent (its tones would be
// clicks), and the tone the game is sounding when Tab is let go comes back.
// The game's own clock is the same either way: only the sleeps are shorter.
std::int64_t SdlHost::replay_speed() {
    const bool fast = replay_ && fast_forward_.load();
    if (fast != going_fast_) {
        going_fast_ = fast;
        if (sounding_hz_ != 0 && audio_ != nullptr && audio_->playing())
            speaker_.set(sleeper_.now_ns(), fast ? 0 : sounding_hz_);
    }
    return fast ? kFastForward : 1;
}

// While a recording is watched, the player's keys are not the game's: Esc,
// like closing the window, ends the replay where it stands.
void SdlHost::leave_replay_if_asked() {
    if (!replay_) return;
    bool leave = quit_requested();
    for (const std::uint16_t word : keys_.take_keys()) leave = leave || (word & 0xFF) == 0x1B;
    if (!leave) return;
    replay_left_ = true;
    tone(0);
    exit_program(1);
}

}  // namespace cubefall
