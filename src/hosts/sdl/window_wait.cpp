// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace cubefall {

namespace {

// Events already in SDL's queue, which no poll() would see coming: those the
// window's thread made itself (a fullscreen switch) and those pushed by the
// other threads. The poll cycle's sentinel is no event to wait for.
bool EventsQueued() {
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) || SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT);
}

}  // namespace

WindowWait::WindowWait() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WindowWait::~WindowWait() {
    if (watching_pushes_) SDL_DelEventWatch(WakeOnPush, this);
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

// SDL calls this on the thread that adds the event. Those the window's thread
// adds itself (reading the display) need no wake-up: it is awake.
int WindowWait::WakeOnPush(void* self, SDL_Event*) {
    auto* wait = static_cast<WindowWait*>(self);
    if (SDL_ThreadID() != wait->own_thread_) wait->wake();
    return 0;
}

bool WindowWait::watch(SDL_Window* window) {
    display_ = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (wake_fd_ >= 0 && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        display_ = info.info.x11.display;
#else
    (void)window;
#endif
    if (display_ != nullptr && !watching_pushes_) {
        own_thread_ = SDL_ThreadID();
        SDL_AddEventWatch(WakeOnPush, this);
        watching_pushes_ = true;
    }
    return display_ != nullptr;
}

void WindowWait::wake() {
    if (wake_fd_ < 0) return;
    const std::uint64_t one = 1;
    // A full counter (never, in practice) wakes the window all the same.
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
}

void WindowWait::wait(int timeout_ms, const std::vector<int>& fds) {
    if (display_ == nullptr) {
        if (timeout_ms < 0)
            SDL_WaitEvent(nullptr);
        else
            SDL_WaitEventTimeout(nullptr, timeout_ms);
        return;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    // XPending sends what the window's thread asked of the display and
    // counts the events Xlib has read already (during a present, say): those
    // are off the connection, and a poll() would sleep on top of them. A
    // display that has gone away is found here or in the pump below, on
    // this thread's own connection, which display_lost watches.
    if (XPending(display_) > 0 || EventsQueued()) timeout_ms = 0;
    polled_.assign({{wake_fd_, POLLIN, 0}, {ConnectionNumber(display_), POLLIN, 0}});
    for (const int fd : fds) polled_.push_back({fd, POLLIN, 0});
    if (::poll(polled_.data(), polled_.size(), timeout_ms) > 0 && (polled_[0].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
    }
    SDL_PumpEvents();
#endif
}

}  // namespace cubefall
