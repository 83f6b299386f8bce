// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_memory.h"

#include <SDL.h>

#include <cstdint>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "hosts/sdl/xdg_folders.h"

namespace cubefall {

namespace {

// Restores the window's place and the player's options from the settings file, and writes them
// back. The constructor loads the file and works out the opening place from it and the list of
// displays. follow() then hooks an SDL event watch, through which note() refreshes plain_ and
// frame_ while the window is a plain one. keep() takes a last note and saves both together with
// options_; before follow() has been given a window it writes nothing and reports success.
std::vector<Display> Desktop() {
    std::vector<Display> displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect bounds, usable;
        if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
        if (SDL_GetDisplayUsableBounds(i, &usable) != 0) usable = bounds;
        displays.push_back({{bounds.x, bounds.y, bounds.w, bounds.h}, {usable.x, usable.y, usable.w, usable.h}});
    }
    return displays;
}

}  // namespace

WindowMemory::WindowMemory(int picture_w, int picture_h)
    : file_(WindowSettingsPath(XdgFolder("XDG_CONFIG_HOME", ".config"))) {
    std::error_code no_look;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // file that was there.
    first_start_ = !std::filesystem::exists(std::filesystem::symlink_status(file_, no_look));
    const std::optional<WindowSettings> kept = LoadWindowSettings(file_);
    const std::vector<Display> desktop = Desktop();
    if (kept) {
        frame_ = kept->frame;
        options_ = *kept;
    }
    if (kept && kept->window) {
        opening_ = PlaceRemembered(picture_w, picture_h, desktop, frame_.value_or(kTypicalFrame), *kept->window);
    } else {
        opening_ = DefaultPlace(picture_w, picture_h, desktop, kTypicalFrame);
    }
    // Until note() has seen a plain window, this is what keep() saves: a window that stays
    // fullscreen for the whole run keeps its remembered place.
    plain_ = opening_;
    plain_.fullscreen = false;
}

WindowMemory::~WindowMemory() {
    // The watch holds a bare pointer to this object, so it must go first.
    if (window_ != nullptr) SDL_DelEventWatch(&WindowMemory::Watch, this);
}

void WindowMemory::follow(SDL_Window* window) {
    if (window_ != nullptr) SDL_DelEventWatch(&WindowMemory::Watch, this);
    window_ = window;
    if (window_ != nullptr) SDL_AddEventWatch(&WindowMemory::Watch, this);
}

int WindowMemory::Watch(void* self, SDL_Event* event) {
    // Only the main thread queues these; the game's thread queues only its
    // own notices.
    if (event->type == SDL_WINDOWEVENT || event->type == SDL_KEYDOWN) static_cast<WindowMemory*>(self)->note();
    return 0;
}

void WindowMemory::note() {
    constexpr std::uint32_t kNotPlain =
        SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (window_ == nullptr || (SDL_GetWindowFlags(window_) & kNotPlain) != 0) return;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    FrameExtents f;
    if (SDL_GetWindowBordersSize(window_, &f.top, &f.left, &f.bottom, &f.right) == 0) {
        frame_ = f;
    } else {
        f = FrameExtents{};  // a frame SDL cannot tell: the window's own corner is all there is
    }
    // SDL gives the picture area's corner; the frame's corner is kept. A picture at 328, 84 in a
    // frame with top 40 and left 8 is kept as 320, 44.
    plain_ = {x - f.left, y - f.top, w, h, false};
}

void WindowMemory::set_options(const WindowSettings& options) {
    options_ = options;
    options_.window.reset();
    options_.frame.reset();
}

void WindowMemory::save() {
    std::string error;
    if (!keep(error)) std::cerr << "cubefall: the window's size and place were not kept (" << error << ")\n";
}

bool WindowMemory::keep(std::string& error) {
    if (window_ == nullptr || file_.empty()) return true;
    const std::uint32_t flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_HIDDEN) != 0) return true;
    note();
    WindowSettings settings = options_;
    settings.window = plain_;
    // plain_ never says fullscreen, so the present state is put in from the flags.
    settings.window->fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    settings.frame = frame_;
    return SaveWindowSettings(file_, settings, error);
}

}  // namespace cubefall
