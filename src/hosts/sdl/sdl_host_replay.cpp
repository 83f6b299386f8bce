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
    std::int64_t due = MonotonicNs() + static_cast<std::int64_t>(wait_ms) * 1'000'000;
    // In slices, so that the watcher can leave during a long wait.
    for (;;) {
        leave_replay_if_asked();
        const std::int64_t now = MonotonicNs();
        if (now >= due) break;
        if (!pause_.sleep_until(std::min(due, now + 50'000'000))) due += hold_while_paused();
    }
    hand_over_.waited(wait_ms);
    replay_->hand_due(hand_over_, buffer);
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
