// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's options screen (F3, or from the screen between games): the
// cubes' colours, how fullscreen scales, the volume, whether P pauses, and a
// second key for each of the game's actions. Up and Down choose a line,
// Left, Right or Enter change it, Esc or F3 close the screen. On a key's line
// the screen waits for the key to choose ("press a key for drop, Esc:
// none"), and says in a word why one that cannot be chosen is refused.
//
// The screen changes a copy of the options; the window takes each change at
// once and keeps them in the settings file when the screen closes. Drawn by
// the window over the dimmed picture, as the help is, never into the game's
// screen.
#include <SDL_keyboard.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/key_choices.h"
#include "hosts/sdl/window_settings.h"
#include "screen/platform/framebuffer.h"

namespace cubefall {

class OptionsScreen {
public:
    enum Line { kColours, kFullscreen, kVolume, kPPauses, kFirstKeyLine };
    static constexpr int kLines = kFirstKeyLine + static_cast<int>(kGameActions);
    enum class After { kStay, kClose };

    explicit OptionsScreen(const WindowSettings& options) : options_(options) {}

    // A key pressed on the screen: `key` where it sits, `keycode` what the
    // layout prints on it.
    After key(SDL_Scancode key, SDL_Keycode keycode);

    const WindowSettings& options() const { return options_; }
    // The colours switched from outside the screen (F2).
    void set_colours(CubeColours colours) { options_.colours = colours; }

    int selected() const { return selected_; }
    // The action whose key the screen waits for, if it does.
    std::optional<GameAction> waiting() const { return waiting_; }
    // Why the last key or change was refused, in a few words; empty when
    // it was not.
    const std::string& refusal() const { return refusal_; }

private:
    void change(int step);
    void choose_key(SDL_Scancode key, SDL_Keycode keycode);
    void refuse(std::string why) { refusal_ = std::move(why); }

    WindowSettings options_;
    int selected_ = 0;
    std::optional<GameAction> waiting_;
    std::string refusal_;
};

// `out` becomes `picture` dimmed, with the options screen over it.
void DrawOptions(Framebuffer& out, const std::vector<std::uint8_t>& picture, const OptionsScreen& screen);

}  // namespace cubefall
