// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the window opens and how large: the pure reckoning, without SDL.
//
// The window opens at the largest whole enlargement of the picture of 2 or
// more whose window, with the frame the window manager puts around it, fits
// the desktop's usable area (what panels and docks leave free): there every
// pixel of the game is a square of the same size. Where not even twice the
// picture fits (a laptop's 1366x768 with a panel), it opens as large as fits
// at the picture's shape instead, shown sharp all the same (scaler.h), rather
// than at the picture's own small size; never below that, where rows of it
// would drop out.
#include <optional>
#include <vector>

namespace cubefall {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// The window manager's decorations around the picture area, in pixels.
struct FrameExtents {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const FrameExtents&) const = default;
};

// The frame of a typical desktop, for as long as the window has never been
// seen framed: a title bar and thin edges. Too large errs on the side of a
// window that fits; a desktop without a window manager merely keeps a margin.
inline constexpr FrameExtents kTypicalFrame{40, 8, 8, 8};

struct Display {
    Rect bounds;  // the whole screen
    Rect usable;  // less panels and docks
};

// A window: x, y where the top-left corner of its frame is (which is where a
// window manager puts a window asked for at x, y), and the size of the
// picture area inside the frame.
struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool fullscreen = false;
    bool operator==(const WindowPlace&) const = default;
};

// The largest whole enlargement of a `picture_w` x `picture_h` picture whose
// window in `frame` fits `usable`; at least 1.
int FitScale(int picture_w, int picture_h, const Rect& usable, const FrameExtents& frame);

// The picture area of the first window on `usable`: the largest whole
// enlargement if it is 2 or more, else the largest at the picture's shape,
// at least the picture's own size.
struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};
Size FitSize(int picture_w, int picture_h, const Rect& usable, const FrameExtents& frame);

// The window at the largest enlargement that fits the first display, centred
// in its usable area (the top-left corner kept in it when the window is the
// larger).
WindowPlace DefaultPlace(int picture_w, int picture_h, const std::vector<Display>& displays, const FrameExtents& frame);

// Where a remembered window opens on this desktop: its size kept between
// the picture's own and what the usable area of its display takes; its
// position kept if enough of the window shows on a display to take hold of
// it, else it is centred on the first. Fullscreen is kept. No displays known:
// the remembered window as it is, no smaller than the picture.
WindowPlace PlaceRemembered(int picture_w, int picture_h, const std::vector<Display>& displays,
                            const FrameExtents& frame, const WindowPlace& remembered);

}  // namespace cubefall
