// Key presses become the key words a PC's BIOS would have buffered.
#include <gtest/gtest.h>

#include <cstdint>

#include "hosts/sdl/key_map.h"

namespace cubefall {
namespace {

struct KeyCase {
    const char* what;
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    std::uint16_t mod;
    std::uint16_t word;
};

const KeyCase kCases[] = {
    // The game's own keys.
    {"Esc", SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_NONE, 0x011B},
    {"left arrow", SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_NONE, 0x4B00},
    {"right arrow", SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, 0x4D00},
    {"up arrow", SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, 0x4800},
    {"down arrow", SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_NONE, 0x5000},
    {"space", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_NONE, 0x3920},
    {"space with Shift", SDL_SCANCODE_SPACE, SDLK_SPACE, KMOD_LSHIFT, 0x3920},
    {"s", SDL_SCANCODE_S, SDLK_s, KMOD_NONE, 0x1F73},
    {"q", SDL_SCANCODE_Q, SDLK_q, KMOD_NONE, 0x1071},
    {"x", SDL_SCANCODE_X, SDLK_x, KMOD_NONE, 0x2D78},
    // Letters: Shift and Caps Lock each make capitals, together small ones.
    {"Shift+q", SDL_SCANCODE_Q, SDLK_q, KMOD_RSHIFT, 0x1051},
    {"Caps Lock q", SDL_SCANCODE_Q, SDLK_q, KMOD_CAPS, 0x1051},
    {"Caps Lock Shift+q", SDL_SCANCODE_Q, SDLK_q, KMOD_CAPS | KMOD_LSHIFT, 0x1071},
    {"Num Lock leaves letters alone", SDL_SCANCODE_A, SDLK_a, KMOD_NUM, 0x1E61},
    // The scan code comes from the key's place, the character from the
    // layout: on a French keyboard the key where a US one has Q says 'a'.
    {"AZERTY a on the Q key", SDL_SCANCODE_Q, SDLK_a, KMOD_NONE, 0x1061},
    {"AZERTY q on the A key", SDL_SCANCODE_A, SDLK_q, KMOD_NONE, 0x1E71},
    {"layout character outside ASCII", SDL_SCANCODE_2, 0xE9, KMOD_NONE, 0x0300},
    // Digits and punctuation, shifted as on a US keyboard.
    {"1", SDL_SCANCODE_1, SDLK_1, KMOD_NONE, 0x0231},
    {"Shift+1", SDL_SCANCODE_1, SDLK_1, KMOD_LSHIFT, 0x0221},
    {"Shift+0", SDL_SCANCODE_0, SDLK_0, KMOD_LSHIFT, 0x0B29},
    {"Caps Lock leaves digits alone", SDL_SCANCODE_5, SDLK_5, KMOD_CAPS, 0x0635},
    {"Shift+minus", SDL_SCANCODE_MINUS, SDLK_MINUS, KMOD_LSHIFT, 0x0C5F},
    {"Shift+slash", SDL_SCANCODE_SLASH, SDLK_SLASH, KMOD_LSHIFT, 0x353F},
    {"Shift+grave", SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE, KMOD_LSHIFT, 0x297E},
    {"Shift+quote", SDL_SCANCODE_APOSTROPHE, SDLK_QUOTE, KMOD_LSHIFT, 0x2822},
    // Keys with control characters.
    {"Enter", SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, 0x1C0D},
    {"keypad Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_NONE, 0x1C0D},
    {"Backspace", SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, KMOD_NONE, 0x0E08},
    {"Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_NONE, 0x0F09},
    {"Shift+Tab", SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT, 0x0F00},
    {"Ctrl+c", SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL, 0x2E03},
    {"Alt+x carries no character", SDL_SCANCODE_X, SDLK_x, KMOD_LALT, 0x2D00},
    // The keypad: Num Lock gives digits, Shift reverses it, without it the
    // keys are the arrows.
    {"keypad 8, Num Lock", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM, 0x4838},
    {"keypad 4, Num Lock", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NUM, 0x4B34},
    {"keypad 6, Num Lock", SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NUM, 0x4D36},
    {"keypad 2, Num Lock", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NUM, 0x5032},
    {"keypad 8", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NONE, 0x4800},
    {"keypad 4", SDL_SCANCODE_KP_4, SDLK_KP_4, KMOD_NONE, 0x4B00},
    {"keypad 6", SDL_SCANCODE_KP_6, SDLK_KP_6, KMOD_NONE, 0x4D00},
    {"keypad 2", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_NONE, 0x5000},
    {"keypad 8, Num Lock and Shift", SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT, 0x4800},
    {"keypad 2, Shift", SDL_SCANCODE_KP_2, SDLK_KP_2, KMOD_LSHIFT, 0x5032},
    {"keypad plus", SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, KMOD_NONE, 0x4E2B},
    // Keys without a character.
    {"F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_NONE, 0x3B00},
    {"Shift+F1", SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT, 0x5400},
    {"Alt+F10", SDL_SCANCODE_F10, SDLK_F10, KMOD_RALT, 0x7100},
    {"Home", SDL_SCANCODE_HOME, SDLK_HOME, KMOD_NUM, 0x4700},
    {"Delete", SDL_SCANCODE_DELETE, SDLK_DELETE, KMOD_NONE, 0x5300},
    // Keys the BIOS keeps to itself, and keys a PC keyboard lacks.
    {"Shift alone", SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT, 0},
    {"Ctrl alone", SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_RCTRL, 0},
    {"Caps Lock", SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK, KMOD_CAPS, 0},
    {"Num Lock", SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, KMOD_NUM, 0},
    {"volume up", SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP, KMOD_NONE, 0},
};

TEST(KeyMap, KeysBecomeTheWordsTheBiosBuffers) {
    for (const KeyCase& c : kCases) {
        EXPECT_EQ(BiosKeyWord(c.scancode, c.keycode, c.mod), c.word)
            << c.what << ": got 0x" << std::hex << BiosKeyWord(c.scancode, c.keycode, c.mod);
    }
}

}  // namespace
}  // namespace cubefall
