// SPDX-License-Identifier: GPL-2.0-or-later
// The window's thread: the newest picture shown, at most once a refresh on
// the whole.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>

namespace cubefall {

void SdlHost::repaint_all() {
    repaint_all_ = true;
    want_present_ = true;
}

// A window is painted only once it is on the screen: a present between the
// window's mapping and its first exposure (the window manager still framing
// it) is lost, and the picture the player first sees would be a second whole
// present later. A window that is never exposed (a display that does not say)
// is painted after kExposeWaitNs all the same.
constexpr std::int64_t kExposeWaitNs = 50'000'000;

void SdlHost::await_expose() {
    expose_due_ns_ = MonotonicNs() + kExposeWaitNs;
    prepared_ = false;
    repaint_all();
}

void SdlHost::exposed() {
    expose_due_ns_ = 0;
    repaint_all();
}

std::int64_t SdlHost::present_due_ns() const {
    // While the window waits to be exposed, its first picture is prepared
    // at once.
    if (expose_due_ns_ != 0 && !prepared_ && shown_number_ != 0) return 0;
    return std::max(present_slot_ns_ + refresh_ns_, expose_due_ns_);
}

void SdlHost::present() {
    if (expose_due_ns_ != 0 && MonotonicNs() < expose_due_ns_) {
        // want_present_ stays: the present comes with the exposure.
        if (!prepared_ && shown_number_ != 0) presenter_->prepare(shown_);
        prepared_ = shown_number_ != 0;
        return;
    }
    expose_due_ns_ = 0;
    want_present_ = false;
    // A hidden or minimised window shows nothing; it is painted whole again
    // when it is shown or exposed.
    const std::uint32_t flags = SDL_GetWindowFlags(window_);
    if ((flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) return;
    // The window is shown before the game's first picture has reached this
    // thread: presenting the empty picture meanwhile would cost the first
    // present's whole set-up and delay the game's own, which follows at once
    // and is painted whole.
    if (shown_number_ == 0) return;
    // The cubes in the colours chosen, while the game's own picture is shown.
    const bool distinct = colours_ == CubeColours::kDistinct && in_game_ && !own_screen_up();
    if (distinct != distinct_shown_) {
        distinct_shown_ = distinct;
        presenter_->set_cell_colours(CellPalette(distinct ? CubeColours::kDistinct : CubeColours::kOriginal),
                                     CubeCellArea(mode_.width, mode_.height));
        repaint_all_ = true;
    }
    if (damage_.empty() && !repaint_all_) return;
    const std::int64_t start = MonotonicNs();
    // What the window says of the state is drawn over the picture, never
    // into the game's screen.
    const std::vector<std::uint8_t>* picture = &overlay_->over(shown_, window_state(), start);
    const bool over = picture != &shown_;
    if (over || overlay_shown_) repaint_all_ = true;
    overlay_shown_ = over;
    // At most one present per refresh on the whole, but one more may follow
    // at once: a key's effect just after a fall step is shown without
    // waiting for the next refresh.
    present_slot_ns_ = std::max(present_slot_ns_ + refresh_ns_, start - refresh_ns_);
    const bool ok = presenter_->present(*picture, damage_, repaint_all_);
    shown_first_ = true;
    damage_.clear();
    // A window that could not be painted (its surface went while it was
    // resized) is painted whole at the next chance.
    repaint_all_ = !ok;
    if (trace_)
        trace_->line("present %lld %lld %llu %ld", static_cast<long long>(start), static_cast<long long>(MonotonicNs()),
                     static_cast<unsigned long long>(shown_number_), presenter_->uploaded());
}

}  // namespace cubefall
