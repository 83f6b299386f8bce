// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the window's thread sleeps until it has something to do: a key or a
// window event from the display, a picture or a notice from another thread,
// or the moment of the next present.
//
// On X11 it sleeps in a poll() of its own, on the display's connection, on
// the descriptors that tell of a pad plugged in or pulled out, and on an
// eventfd that the other threads write to wake it, never in SDL's event
// wait. An event any other thread puts in SDL's queue wakes it as well (a
// pad that SDL makes up itself comes so). While SDL waits, an event pushed from another thread makes it
// write a wake-up message to the display over a second connection of its
// own; when the display has just gone away, that write ends the process on
// the spot through Xlib's default handler, and the game's record check never
// runs (display_lost.h watches the window's own connection only). Here the
// other threads only queue their events and touch nothing of the display.
// On other video drivers SDL's own wait is used.
#include <poll.h>

#include <vector>

struct SDL_Window;
struct _XDisplay;
union SDL_Event;

namespace cubefall {

class WindowWait {
public:
    WindowWait();
    ~WindowWait();
    WindowWait(const WindowWait&) = delete;
    WindowWait& operator=(const WindowWait&) = delete;

    // The window's thread, once `window` is open: waits on its display from
    // now on. False when the window is not on X11 (SDL's wait is used then).
    bool watch(SDL_Window* window);

    // Whether wait() wakes for the descriptors it is given (not when SDL's
    // wait is used: whoever reads them must then look on a timer).
    bool wakes_on_fds() const { return display_ != nullptr; }

    // Any thread, after pushing an SDL event: the window's thread wakes up
    // for it. Nothing of the display is touched.
    void wake();

    // The window's thread: sleeps until something may have come (or `fds`
    // are readable), or for `timeout_ms` (-1: no limit), then brings what
    // the display sent into SDL's queue, for SDL_PollEvent to take.
    void wait(int timeout_ms, const std::vector<int>& fds = {});

private:
    static int WakeOnPush(void* self, SDL_Event* event);

    int wake_fd_ = -1;
    _XDisplay* display_ = nullptr;
    std::vector<pollfd> polled_;    // kept, so that a wait allocates nothing
    unsigned long own_thread_ = 0;  // SDL's id of the window's thread
    bool watching_pushes_ = false;
};

}  // namespace cubefall
