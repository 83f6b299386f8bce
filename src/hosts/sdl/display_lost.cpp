// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/display_lost.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace cubefall {

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's own message ("X connection to :0 broken ...") would come first;
// the host says in its own words what happened.
int QuietIoError(Display*) { return 0; }
#endif

}  // namespace

void LostDisplayWatch::OnExit(_XDisplay*, void* self) { static_cast<LostDisplayWatch*>(self)->on_lost_(); }

bool LostDisplayWatch::watch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XSetIOErrorHandler(QuietIoError);
    XSetIOErrorExitHandler(info.info.x11.display, OnExit, this);
    return true;
#else
    (void)window;
    return false;
#endif
}

}  // namespace cubefall
