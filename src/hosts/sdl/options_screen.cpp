// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/options_screen.h"

#include <algorithm>
#include <string_view>

#include "hosts/sdl/host_screens.h"
#include "screen/platform/graphics.h"

namespace cubefall {

namespace {

// Turns key presses into changes to a copy of the window's options, and draws that copy as a
// panel. Presses go through key(), which either moves the selection, changes the selected line,
// or, while waiting_ holds an action, passes the press to choose_key. DrawOptions only reads the
// screen's state, so what it shows follows from the last press.
constexpr std::uint8_t kLightGrey = 7, kDarkGrey = 8, kLightGreen = 10, kLightCyan = 11, kLightRed = 12, kYellow = 14,
                       kWhite = 15;
constexpr int kGlyph = 8;
constexpr int kRow = 14;

GameAction ActionOfLine(int line) { return static_cast<GameAction>(line - OptionsScreen::kFirstKeyLine); }

// Text width is counted in 8-pixel glyphs: "OPTIONS" at size 2 takes 7 * 8 * 2 = 112 pixels, and
// half of what is left over goes before it.
void Centred(Framebuffer& out, int y, std::string_view text, int size, std::uint8_t colour) {
    const int w = static_cast<int>(text.size()) * kGlyph * size;
    draw_text(out, (out.width() - w) / 2, y, text, size, colour);
}

}  // namespace

OptionsScreen::After OptionsScreen::key(SDL_Scancode key, SDL_Keycode keycode) {
    // This comes before the switch so that arrows, Enter and F3 count as candidates for the second
    // key instead of moving or closing the screen.
    if (waiting_) {
        choose_key(key, keycode);
        return After::kStay;
    }
    switch (key) {
        case SDL_SCANCODE_ESCAPE:
        case SDL_SCANCODE_F3: return After::kClose;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8:
            selected_ = (selected_ + kLines - 1) % kLines;
            refuse({});
            break;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2:
            selected_ = (selected_ + 1) % kLines;
            refuse({});
            break;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4: change(-1); break;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6:
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: change(1); break;
        default: break;
    }
    return After::kStay;
}

void OptionsScreen::change(int step) {
    // Clears the message of an earlier refusal first; the P line below may set a new one.
    refuse({});
    switch (selected_) {
        case kColours:
            // With two values either direction means the other one, so `step` matters only to the
            // volume.
            options_.colours =
                options_.colours == CubeColours::kOriginal ? CubeColours::kDistinct : CubeColours::kOriginal;
            break;
        case kFullscreen:
            options_.fullscreen_scale =
                options_.fullscreen_scale == FullscreenScale::kWhole ? FullscreenScale::kFill : FullscreenScale::kWhole;
            break;
        // The level stops at 0 and kFullVolume instead of wrapping, and Enter, which passes 1, can
        // only raise it.
        case kVolume: options_.volume = std::clamp(options_.volume + step, 0, kFullVolume); break;
        case kPPauses:
            // P cannot both pause and be an action's key.
            if (const std::optional<GameAction> holder = options_.keys.holding_p(); holder && !options_.p_pauses) {
                refuse(std::string("P is ") + InfoOf(*holder).words + "'s second key: choose another first");
                break;
            }
            options_.p_pauses = !options_.p_pauses;
            break;
        // The lines past the fixed ones are the keys: nothing changes yet, and the next press goes
        // to choose_key.
        default: waiting_ = ActionOfLine(selected_); break;
    }
}

// Needs waiting_ to be set, as key() makes sure. Esc and an accepted key both end the wait; a
// refused key leaves the options as they were.
void OptionsScreen::choose_key(SDL_Scancode key, SDL_Keycode keycode) {
    const GameAction action = *waiting_;
    if (key == SDL_SCANCODE_ESCAPE) {
        // Esc takes the second key away, so it can never be chosen as one.
        options_.keys.set(action, std::nullopt);
        waiting_.reset();
        refuse({});
        return;
    }
    const std::string why = options_.keys.refusal(action, key, keycode, options_.p_pauses);
    if (!why.empty()) {
        // Still waiting: another key may do.
        refuse(why);
        return;
    }
    options_.keys.set(action, key);
    waiting_.reset();
    refuse({});
}

void DrawOptions(Framebuffer& out, const std::vector<std::uint8_t>& picture, const OptionsScreen& screen) {
    DimPicture(out, picture);
    const WindowSettings& o = screen.options();
    // The title, the lines with a row's gap before the keys and their
    // heading, the word, and what the keys do here.
    const int h = 44 + (OptionsScreen::kLines + 2) * kRow + 16 + 2 * kRow + 12;
    const int top = (out.height() - h) / 2;
    DrawPanel(out, 56, top, out.width() - 57, top + h);
    Centred(out, top + 14, "OPTIONS", 2, kYellow);
    const int marker = 72, label = 88, value = 248, second = 400;
    int y = top + 44;
    // Draws the marker and name at the current y without moving it, so the value drawn next shares
    // the row; the caller then steps y.
    const auto line = [&](int index, std::string_view name) {
        const bool chosen = screen.selected() == index;
        if (chosen) draw_text(out, marker, y, ">", 1, kYellow);
        draw_text(out, label, y, name, 1, chosen ? kYellow : kLightCyan);
    };
    line(OptionsScreen::kColours, "cube colours");
    draw_text(out, value, y, o.colours == CubeColours::kDistinct ? "distinct" : "original", 1, kWhite);
    y += kRow;
    line(OptionsScreen::kFullscreen, "fullscreen");
    draw_text(out, value, y, o.fullscreen_scale == FullscreenScale::kFill ? "fill the screen" : "whole scale", 1,
              kWhite);
    y += kRow;
    line(OptionsScreen::kVolume, "volume");
    // A bar of ten steps, then the level in words.
    for (int i = 0; i < kFullVolume; ++i)
        out.fill(value + i * 10, y, value + i * 10 + 7, y + 7, i < o.volume ? kLightGreen : kDarkGrey);
    const std::string level = o.volume == 0 ? "off" : o.volume == kFullVolume ? "full" : std::to_string(o.volume);
    draw_text(out, value + kFullVolume * 10 + 8, y, level, 1, kWhite);
    y += kRow;
    line(OptionsScreen::kPPauses, "P pauses");
    draw_text(out, value, y, o.p_pauses ? "yes" : "no", 1, kWhite);
    y += kRow * 2;
    draw_text(out, label, y, "keys", 1, kYellow);
    draw_text(out, value, y, "the game's", 1, kYellow);
    draw_text(out, second, y, "yours", 1, kYellow);
    y += kRow;
    for (std::size_t i = 0; i < kGameActions; ++i) {
        const GameAction action = static_cast<GameAction>(i);
        const int index = OptionsScreen::kFirstKeyLine + static_cast<int>(i);
        line(index, InfoOf(action).words);
        draw_text(out, value, y, InfoOf(action).first_key, 1, kLightGrey);
        const std::optional<SDL_Scancode> key = o.keys.second(action);
        // An empty waiting() equals no action, so the question mark shows only on the line being
        // chosen, in place of its present key.
        if (screen.waiting() == action)
            draw_text(out, second, y, "?", 1, kYellow);
        else
            draw_text(out, second, y, key ? KeyShownName(*key) : "none", 1, key ? kWhite : kDarkGrey);
        y += kRow;
    }
    y += 8;
    if (!screen.refusal().empty()) Centred(out, y, screen.refusal(), 1, kLightRed);
    // The refusal's row is stepped over even when it is empty, so the hint below does not jump as
    // messages come and go.
    y += kRow + 8;
    if (screen.waiting())
        Centred(out, y, "press a key for " + std::string(InfoOf(*screen.waiting()).words) + ", Esc: none", 1, kYellow);
    else
        Centred(out, y, "Up, Down: choose  Left, Right, Enter: change  Esc, F3: close", 1, kLightCyan);
}

}  // namespace cubefall
