// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_fit.h"

#include <algorithm>
#include <numeric>

namespace cubefall {

namespace {

// How much of a window must lie on a display for a person to find it and
// drag it: a piece of its title bar or picture this large.
constexpr int kGraspW = 64;
constexpr int kGraspH = 32;

// The part two rectangles share; empty if none.
Rect Overlap(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool Graspable(const Rect& shown) { return shown.w >= kGraspW && shown.h >= kGraspH; }

Rect Outer(const WindowPlace& place, const FrameExtents& frame) {
    return {place.x, place.y, place.width + frame.left + frame.right, place.height + frame.top + frame.bottom};
}

// Puts the window, frame and all, in the middle of `usable`, or its top-left
// corner at the usable area's when it is the larger.
void Centre(WindowPlace& place, const Rect& usable, const FrameExtents& frame) {
    const Rect outer = Outer(place, frame);
    place.x = usable.x + std::max(0, (usable.w - outer.w) / 2);
    place.y = usable.y + std::max(0, (usable.h - outer.h) / 2);
}

}  // namespace

int FitScale(int picture_w, int picture_h, const Rect& usable, const FrameExtents& frame) {
    const int room_w = usable.w - frame.left - frame.right;
    const int room_h = usable.h - frame.top - frame.bottom;
    if (picture_w <= 0 || picture_h <= 0) return 1;
    return std::max(1, std::min(room_w / picture_w, room_h / picture_h));
}

Size FitSize(int picture_w, int picture_h, const Rect& usable, const FrameExtents& frame) {
    const int scale = FitScale(picture_w, picture_h, usable, frame);
    if (picture_w <= 0 || picture_h <= 0) return {picture_w, picture_h};
    if (scale >= 2) return {picture_w * scale, picture_h * scale};
    // At exactly the picture's shape, so that it fills the window.
    const int shape = std::gcd(picture_w, picture_h);
    const int across = picture_w / shape, down = picture_h / shape;
    const int units =
        std::min((usable.w - frame.left - frame.right) / across, (usable.h - frame.top - frame.bottom) / down);
    const Size size{units * across, units * down};
    if (size.w < picture_w || size.h < picture_h) return {picture_w, picture_h};
    return size;
}

WindowPlace DefaultPlace(int picture_w, int picture_h, const std::vector<Display>& displays,
                         const FrameExtents& frame) {
    const Rect usable = displays.empty() ? Rect{0, 0, picture_w, picture_h} : displays.front().usable;
    const Size size = FitSize(picture_w, picture_h, usable, frame);
    WindowPlace place{0, 0, size.w, size.h, false};
    Centre(place, usable, frame);
    return place;
}

WindowPlace PlaceRemembered(int picture_w, int picture_h, const std::vector<Display>& displays,
                            const FrameExtents& frame, const WindowPlace& remembered) {
    WindowPlace place = remembered;
    place.width = std::max(place.width, picture_w);
    place.height = std::max(place.height, picture_h);
    if (displays.empty()) return place;

    // The display that shows the most of the window; none if no display
    // shows enough of it to take hold of.
    const Display* home = nullptr;
    long best = 0;
    for (const Display& d : displays) {
        const Rect shared = Overlap(Outer(place, frame), d.bounds);
        const long area = static_cast<long>(shared.w) * shared.h;
        if (Graspable(shared) && area > best) {
            best = area;
            home = &d;
        }
    }
    const Display& on = home != nullptr ? *home : displays.front();
    place.width = std::clamp(place.width, picture_w, std::max(picture_w, on.usable.w - frame.left - frame.right));
    place.height = std::clamp(place.height, picture_h, std::max(picture_h, on.usable.h - frame.top - frame.bottom));
    // A window made smaller may have left the part that showed.
    if (home == nullptr || !Graspable(Overlap(Outer(place, frame), on.bounds))) Centre(place, on.usable, frame);
    return place;
}

}  // namespace cubefall
