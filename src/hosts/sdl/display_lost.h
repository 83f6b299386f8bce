// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// When the X server goes away in play (a session that logs out does exactly
// this), Xlib would end the process on the spot, and the game's record check
// would never run. This hands the loss to the host instead.
#include <functional>

struct SDL_Window;
struct _XDisplay;

namespace cubefall {

class LostDisplayWatch {
public:
    // `on_lost` runs on the thread that found the connection lost (the
    // window's) and must not return: the connection is unusable then.
    explicit LostDisplayWatch(std::function<void()> on_lost) : on_lost_(std::move(on_lost)) {}
    LostDisplayWatch(const LostDisplayWatch&) = delete;
    LostDisplayWatch& operator=(const LostDisplayWatch&) = delete;

    // Watches `window`'s display, for as long as the display is open and
    // this object lives. False when the window is not on X11.
    bool watch(SDL_Window* window);

private:
    static void OnExit(_XDisplay* display, void* self);
    std::function<void()> on_lost_;
};

}  // namespace cubefall
