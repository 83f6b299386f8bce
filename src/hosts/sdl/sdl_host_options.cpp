// SPDX-License-Identifier: GPL-2.0-or-later
// The window's thread: the options screen opened over the picture, its keys,
// and the options it changes taken at once and kept when it closes.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <iostream>

#include "hosts/sdl/controls_help.h"

namespace cubefall {

void SdlHost::open_options() {
    options_screen_ = std::make_unique<OptionsScreen>(window_memory_->options());
    overlay_->set_options(options_screen_.get());
    start_hold(Hold::kOptions);
}

void SdlHost::options_key(const SDL_Keysym& key) {
    const OptionsScreen::After after = options_screen_->key(key.scancode, key.sym);
    apply_options(options_screen_->options());
    if (after == OptionsScreen::After::kClose)
        close_options();
    else
        repaint_all();
}

// The options are kept as the screen closes; a file that cannot be written
// is told over the picture, and the game stays held until a key.
void SdlHost::close_options() {
    std::string error;
    if (!window_memory_->keep(error)) {
        std::cerr << "cubefall: the options were not kept (" << error << ")\n";
        overlay_->set_not_kept(error);
        start_hold(Hold::kNotKept);
        return;
    }
    end_hold();
}

void SdlHost::apply_options(const WindowSettings& options) {
    colours_ = options.colours;
    let_p_pause(options.p_pauses);
    key_choices_ = options.keys;
    presenter_->set_fullscreen_scale(options.fullscreen_scale);
    speaker_.set_volume(options.volume);
    overlay_->set_help(watching_ ? ReplayHelpLines(p_pauses_) : ControlHelpLines(key_choices_, p_pauses_));
    window_memory_->set_options(options);
    repaint_all();
}

void SdlHost::show_options() {
    if (!video_ok_ || replay_ || quit_requested()) return;
    // Held here until the window's thread has opened the screen and the
    // player has closed it; a quit lets go for good.
    pause_.set_paused(true);
    notify(kOpenOptions);
    pause_.hold();
}

}  // namespace cubefall
