// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the window says over the game's picture of the state the player is
// in, so that a frozen board is never left without a word (in fullscreen
// the title cannot be seen): the help, the pause, the final picture waiting
// for its key, and on the very first start, for a few seconds, that F1 shows
// the keys. Drawn at present time, never into the game's screen.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hosts/sdl/controls_help.h"
#include "hosts/sdl/options_screen.h"
#include "screen/platform/framebuffer.h"

namespace cubefall {

// The state of the window as its thread sees it at a present.
struct WindowState {
    bool in_game = false;    // the game's own screen is shown
    bool help = false;       // F1's help is up
    bool options = false;    // the options screen is up (F3)
    bool not_kept = false;   // the options could not be kept: the notice is up
    bool paused = false;     // the player's pause (a key, or the focus lost)
    bool game_over = false;  // the final picture waits for its key
};

class StateOverlay {
public:
    // `watching`: a recording is watched, whose help lists the watcher's
    // keys and whose game over the recording's keys go on from.
    StateOverlay(int width, int height, bool watching);

    // From `at_ns` until `until_ns` on the monotonic clock, while the game's
    // screen is shown and nothing else is said over it: "F1: keys".
    void show_keys_hint(std::int64_t at_ns, std::int64_t until_ns);

    // A recording is watched from now on, or no longer (a best game watched
    // between games).
    void set_watching(bool watching) { watching_ = watching; }

    // The picture to show for `picture` in `state` at `now_ns`: `picture`
    // itself when nothing is said over it, else the overlay's own.
    const std::vector<std::uint8_t>& over(const std::vector<std::uint8_t>& picture, const WindowState& state,
                                          std::int64_t now_ns);

    // The help's keys as the player's options make them (controls_help.h).
    void set_help(std::vector<HelpLine> keys) { help_ = std::move(keys); }
    // The options screen shown while the state says so; the window's, which
    // outlives its showing.
    void set_options(const OptionsScreen* screen) { options_ = screen; }
    // Why the options could not be kept, for the notice.
    void set_not_kept(std::string why) { not_kept_ = std::move(why); }

    // When the overlay changes by itself (the hint goes), if it will.
    std::optional<std::int64_t> next_change_ns(std::int64_t now_ns) const;

private:
    Framebuffer out_;
    bool watching_;
    std::vector<HelpLine> help_;
    const OptionsScreen* options_ = nullptr;
    std::string not_kept_;
    std::int64_t hint_from_ns_ = 0, hint_until_ns_ = 0;
};

}  // namespace cubefall
