// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window opens where it was when it last closed, at the size it had, and
// fullscreen if it was; the first time, at the largest whole enlargement of
// the picture that fits the desktop (window_fit.h). What is kept, and where,
// is in window_settings.h.
//
// The window manager's frame is only known once the window has been mapped,
// and SDL learns of it a moment later still, so the frame of the last run is
// used (a typical one the first time) to fit the window and to turn the
// remembered corner of the frame into the window's position.
//
// While the window is fullscreen or maximised, what is kept is the plain
// window it was before: every window event and key press, as SDL queues it,
// notes down the window while it is a plain one. So a window that went
// fullscreen by the window manager's own keys is kept right, too.
#include <filesystem>
#include <optional>
#include <string>

#include "hosts/sdl/window_fit.h"
#include "hosts/sdl/window_settings.h"

struct SDL_Window;
union SDL_Event;

namespace cubefall {

class WindowMemory {
public:
    // Reads the settings and the desktop; SDL's video must be up.
    WindowMemory(int picture_w, int picture_h);
    ~WindowMemory();
    WindowMemory(const WindowMemory&) = delete;
    WindowMemory& operator=(const WindowMemory&) = delete;

    // Where and how large to open the window; fullscreen means
    // SDL_WINDOW_FULLSCREEN_DESKTOP, over the plain window given.
    const WindowPlace& opening() const { return opening_; }

    // From now on, follows `window` (the main thread's, which SDL queues its
    // events on) until this is gone.
    void follow(SDL_Window* window);

    // Writes the window down as it is now, if it is shown; a window that
    // cannot be written down leaves one line on stderr, and the next run
    // opens as before.
    void save();
    // As save(), and false with the reason when the file could not be written.
    bool keep(std::string& error);

    // The cubes' colours kept from the last run, and those to keep for the next.
    CubeColours colours() const { return options_.colours; }
    void set_colours(CubeColours colours) { options_.colours = colours; }
    // The player's options (all but the window's place and frame) kept from
    // the last run, and those to keep for the next.
    const WindowSettings& options() const { return options_; }
    void set_options(const WindowSettings& options);

    // Whether no settings were there to read: the player's very first start.
    bool first_start() const { return first_start_; }

private:
    static int Watch(void* self, SDL_Event* event);
    void note();

    std::filesystem::path file_;
    WindowPlace opening_;
    SDL_Window* window_ = nullptr;
    WindowPlace plain_;                  // the window when it was last a plain one
    std::optional<FrameExtents> frame_;  // its frame then, once seen
    WindowSettings options_;             // its window and frame unused
    bool first_start_ = false;
};

}  // namespace cubefall
