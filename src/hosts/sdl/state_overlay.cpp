// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/state_overlay.h"

#include "hosts/sdl/host_screens.h"

namespace cubefall {

// Lays at most one message over a finished picture. over() goes through the window's state in a
// fixed order and stops at the first case that holds, drawing picture and message into out_, which
// the next drawn call overwrites. With nothing to say it hands back the caller's own picture,
// undrawn.
StateOverlay::StateOverlay(int width, int height, bool watching)
    : out_(width, height),
      watching_(watching),
      help_(watching ? ReplayHelpLines(true) : ControlHelpLines(KeyChoices{}, true)) {}

void StateOverlay::show_keys_hint(std::int64_t at_ns, std::int64_t until_ns) {
    hint_from_ns_ = at_ns;
    hint_until_ns_ = until_ns;
}

const std::vector<std::uint8_t>& StateOverlay::over(const std::vector<std::uint8_t>& picture, const WindowState& state,
                                                    std::int64_t now_ns) {
    // The help and the pause say more than the game over: a final picture
    // paused is paused first.
    if (state.not_kept) {
        DrawNotSaved(out_, picture, "the options could not be kept", not_kept_);
    } else if (state.options && options_ != nullptr) {
        // With no screen set, the options state falls through to the cases below.
        DrawOptions(out_, picture, *options_);
    } else if (state.help) {
        DrawHelp(out_, picture, help_, !watching_);
    } else if (state.paused) {
        DrawPaused(out_, picture);
    } else if (state.in_game && state.game_over) {
        DrawGameOverBand(out_, picture, watching_);
    } else if (state.in_game && now_ns >= hint_from_ns_ && now_ns < hint_until_ns_) {
        // The end is exclusive: at hint_until_ns_ itself the plain picture is back, the moment
        // next_change_ns gives.
        DrawKeysHint(out_, picture);
    } else {
        return picture;
    }
    return out_.pixels();
}

std::optional<std::int64_t> StateOverlay::next_change_ns(std::int64_t now_ns) const {
    if (now_ns < hint_until_ns_) return hint_until_ns_;
    return std::nullopt;
}

}  // namespace cubefall
