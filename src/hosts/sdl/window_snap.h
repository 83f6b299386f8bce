// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A window the player has resized to nearly a whole enlargement of the
// picture is set to that enlargement once they have let go: the picture is
// then exact rather than blended at its edges. The player who means another
// size is never fought: a gesture is over once no resize has come for
// kSnapQuietNs, it snaps once at most, the window's answer to that is no new
// gesture, and nothing snaps while the window is fullscreen or maximised.
#include <cstdint>
#include <optional>

#include "hosts/sdl/window_fit.h"

struct SDL_Window;
union SDL_Event;

namespace cubefall {

class Trace;

// How long after the last resize a gesture is taken as over.
inline constexpr std::int64_t kSnapQuietNs = 300'000'000;
// How near, in per cent of each side, a window must be to a whole
// enlargement to be set to it.
inline constexpr int kSnapPercent = 3;

// The whole enlargement of a `picture` that a window of `size` is within
// kSnapPercent of on both sides, when it is not one already and fits in
// `room` (the usable area less the frame); none else.
std::optional<Size> SnapSize(Size size, Size picture, Size room);

// When a resize gesture is over, on a clock of the caller's.
class SnapTimer {
public:
    // The window became `size` at `now_ns`.
    void resized(Size size, std::int64_t now_ns);
    // When the gesture going on is over, if one is.
    std::optional<std::int64_t> due_ns() const { return due_ns_; }
    // True once for each gesture, once it is over at `now_ns`.
    bool take(std::int64_t now_ns);
    // The window was asked to become `size` at `now_ns`: the resize that
    // answers it is not the player's. That is the first resize of that size,
    // or of any size within kSnapQuietNs (a window manager that keeps to
    // steps or limits of its own answers with another), so that a snap the
    // window manager will not take is not tried again and again.
    void asked(Size size, std::int64_t now_ns) {
        asked_ = size;
        asked_ns_ = now_ns;
    }

private:
    std::optional<std::int64_t> due_ns_;
    std::optional<Size> asked_;
    std::int64_t asked_ns_ = 0;
};

// The snap for an SDL window: follows its size changes, and sets it to the
// whole enlargement when a gesture is over. The main thread's.
class WindowSnap {
public:
    WindowSnap(SDL_Window* window, Size picture, Trace* trace) : window_(window), picture_(picture), trace_(trace) {}

    void handle(const SDL_Event& event, std::int64_t now_ns);
    std::optional<std::int64_t> due_ns() const { return timer_.due_ns(); }
    // At or after due_ns(): snaps the window if it is to be snapped.
    void tick(std::int64_t now_ns);

private:
    SDL_Window* window_;
    Size picture_;
    Trace* trace_;
    SnapTimer timer_;
};

}  // namespace cubefall
