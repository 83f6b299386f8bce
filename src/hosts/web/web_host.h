// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The host of the game in a browser page: the screen on a canvas, the keys
// from the page's keyboard events, the speaker through WebAudio, the page's
// clock. The game's loop runs unchanged: each pause hands control back to the
// browser (the program is built with Asyncify), which meanwhile paints the
// canvas and delivers the keys pressed.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "headless/headless_host.h"
#include "headless/key_hand_over.h"
#include "hosts/pace/deadline_chain.h"
#include "hosts/web/board_watch.h"
#include "screen/platform/host.h"

namespace cubefall {

// The key words of the BIOS keyboard buffer arrive through the page, already
// translated (the page's key map, key_map.js). They are handed to the game
// only where a replay of its recording puts them too (KeyHandOver), and
// written down for that recording.
class WebHost : public Host {
public:
    // `seed`: what the clock reads as the game starts, for a repeatable game;
    // nothing for the real time of day.
    explicit WebHost(std::optional<std::uint32_t> seed = std::nullopt);

    // Before the game: its keys come from a recording instead of the page,
    // each at its time on the game's clock, by the headless host's rule; the
    // watcher's keys only pause and leave (page.js).
    void replay(std::vector<ScriptedKey> keys);
    // What the clock read at the game clock's 0: the recording's seed.
    std::uint32_t seed() const { return clock_base_; }
    // Every key that entered the keyboard buffer, on the game's clock.
    const std::vector<ScriptedKey>& game_keys() const { return hand_over_.handed(); }
    // After a replay: whether the game waited for a key the recording does
    // not have, whether the watcher left, and the recorded keys never taken.
    bool replay_ran_out() const { return replay_keys_.ran_out(); }
    bool replay_left() const { return replay_left_; }
    std::size_t replay_keys_left() const { return replay_keys_.left(); }

    std::optional<ScreenMode> detect_screen(std::string& why) override;
    void open_screen(const Framebuffer& screen) override;
    void close_screen() override;
    void delay(unsigned ms) override;
    std::uint32_t seconds() override;
    void pump_keys(KeyBuffer& buffer) override;
    void wait_for_key(KeyBuffer& buffer) override;
    void tone(unsigned hz) override;
    void game_event(GameEvent event) override;

private:
    // Paints the canvas when the picture changed since it was last painted.
    void present();
    // The keys of the moment: the page's, or the recording's whose time has come.
    void hand_keys(KeyBuffer& buffer);
    // A replay's blocking read: it lasts as long as the player's did.
    void wait_for_replayed_key(KeyBuffer& buffer);
    // Ends a replay that the watcher leaves.
    void leave_replay_if_asked();
    // Tells the page the score and level when either changed.

    const Framebuffer* screen_ = nullptr;
    std::uint64_t shown_generation_ = 0;
    bool shown_any_ = false;
    std::vector<std::uint32_t> rgba_;  // the picture in the canvas's own format
    std::vector<std::uint8_t> shown_;  // the palette indices the canvas shows
    // The game's pauses on the page's clock. A browser wakes a sleeping page
    // late, and never sooner than 4 ms once timers follow one another, while
    // the fastest level pauses 2 ms a hundred times per fall step: the chain
    // takes back what each wake-up lost, and the steps keep their length.
    DeadlineChain pace_;
    std::uint32_t clock_base_;
    KeyHandOver hand_over_;
    bool replaying_ = false;
    RecordedKeys replay_keys_;
    bool replay_left_ = false;
    BoardWatch board_;
};

}  // namespace cubefall
