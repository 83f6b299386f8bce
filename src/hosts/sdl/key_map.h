// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A key pressed in the window, told as the PC keyboard BIOS tells it to the
// game: the key's scan code (PC set 1, from where the key sits) in the high
// byte and its character (from the layout and the shift state) in the low one.
// The keys and their words are the hosts' shared table, hosts/key_table.def.
#include <SDL_keyboard.h>

#include <array>
#include <cstdint>

namespace cubefall {

// Where a key's character comes from (see key_table.def).
enum class KeyKind { kFixed, kKeypad, kLayout, kLetter };

// A key of the PC keyboard: its place and its words alone, with Shift, Ctrl
// and Alt.
struct KeyRow {
    SDL_Scancode scancode;
    std::array<std::uint16_t, 4> words;
    KeyKind kind;
};

inline constexpr KeyRow kKeyRows[] = {
#define KEY(sdl, dom, plain, shift, ctrl, alt, kind) {SDL_SCANCODE_##sdl, {plain, shift, ctrl, alt}, KeyKind::k##kind},
#include "hosts/key_table.def"
};

// The word the key at a place gives alone: what the pads' controls stand for.
constexpr std::uint16_t PlainKeyWord(SDL_Scancode scancode) {
    for (const KeyRow& row : kKeyRows) {
        if (row.scancode == scancode) return row.words[0];
    }
    return 0;
}

// The key word for a key press, or 0 when the BIOS would buffer nothing for
// it (Shift, Ctrl, Alt, the lock keys, keys a PC keyboard does not have).
std::uint16_t BiosKeyWord(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);

// The window's own keys, which the game never sees.
enum class HostKey { kNone, kHelp, kColours, kOptions, kFullscreen, kPause };

HostKey HostKeyOf(SDL_Scancode scancode, std::uint16_t modifiers);

}  // namespace cubefall
