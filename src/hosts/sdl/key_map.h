#pragma once
// A key pressed in the window, told as the PC keyboard BIOS tells it to the
// game: the key's scan code (PC set 1, from where the key sits) in the high
// byte and its character (from the layout and the shift state) in the low one.
#include <SDL_keyboard.h>

#include <cstdint>

namespace cubefall {

// The key word for a key press, or 0 when the BIOS would buffer nothing for
// it (Shift, Ctrl, Alt, the lock keys, keys a PC keyboard does not have).
std::uint16_t BiosKeyWord(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers);

}  // namespace cubefall
