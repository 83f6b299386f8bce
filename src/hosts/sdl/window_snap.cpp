// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_snap.h"

#include <SDL.h>

#include <cstdlib>

#include "hosts/sdl/trace.h"

namespace cubefall {

namespace {

// Sets a window resized to nearly a whole enlargement of the picture to exactly that size, once
// the resizing has stopped. handle() passes each size change to the timer, which moves its
// deadline on. tick() acts only when take() finds the deadline passed; it then reads the window's
// size afresh and asks SnapSize for a target.
bool Near(int have, int want) { return std::abs(have - want) * 100 <= want * kSnapPercent; }

}  // namespace

std::optional<Size> SnapSize(Size size, Size picture, Size room) {
    if (picture.w <= 0 || picture.h <= 0) return std::nullopt;
    const int k = (size.w + picture.w / 2) / picture.w;  // the nearest enlargement across
    if (k < 1) return std::nullopt;
    const Size whole{k * picture.w, k * picture.h};
    // With a 320x240 picture, a 980x730 window gives k = 3 and 960x720; the differences of 20 and
    // 10 are within 3 per cent (28.8 and 21.6), so it snaps.
    if (whole == size || !Near(size.w, whole.w) || !Near(size.h, whole.h)) return std::nullopt;
    if (whole.w > room.w || whole.h > room.h) return std::nullopt;
    return whole;
}

void SnapTimer::resized(Size size, std::int64_t now_ns) {
    const bool answer = asked_ && (*asked_ == size || now_ns - asked_ns_ <= kSnapQuietNs);
    // Forgotten whether it matched or not: one request excuses one resize at most.
    asked_.reset();
    if (answer) return;
    due_ns_ = now_ns + kSnapQuietNs;
}

bool SnapTimer::take(std::int64_t now_ns) {
    if (!due_ns_ || now_ns < *due_ns_) return false;
    due_ns_.reset();
    return true;
}

void WindowSnap::handle(const SDL_Event& event, std::int64_t now_ns) {
    if (event.type != SDL_WINDOWEVENT || event.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return;
    timer_.resized({event.window.data1, event.window.data2}, now_ns);
}

void WindowSnap::tick(std::int64_t now_ns) {
    if (!timer_.take(now_ns)) return;
    Size size;
    SDL_GetWindowSize(window_, &size.w, &size.h);
    constexpr std::uint32_t kNotPlain =
        SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN;
    std::optional<Size> to;
    if ((SDL_GetWindowFlags(window_) & kNotPlain) == 0) {
        // The room the window has on its display, less its frame.
        SDL_Rect usable{0, 0, 0, 0};
        const int display = SDL_GetWindowDisplayIndex(window_);
        // With no usable area known, the window's present size is the room, so it can only shrink.
        if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, size.w, size.h};
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
        to = SnapSize(size, picture_, {usable.w - left - right, usable.h - top - bottom});
    }
    if (to) {
        // Noted before the call, so the size change it brings is taken as the answer.
        timer_.asked(*to, now_ns);
        SDL_SetWindowSize(window_, to->w, to->h);
    }
    if (trace_ != nullptr) {
        const Size shown = to.value_or(size);
        trace_->line("snap %lld %s %d %d", static_cast<long long>(now_ns), to ? "to" : "kept", shown.w, shown.h);
    }
}

}  // namespace cubefall
