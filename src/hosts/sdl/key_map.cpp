#include "hosts/sdl/key_map.h"

namespace cubefall {

namespace {

// The PC's scan code for the key at a position, 0 for a key it lacks or that
// the BIOS keeps to itself (Shift, Ctrl, Alt, the lock keys).
std::uint8_t ScanCode(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_ESCAPE: return 0x01;
        case SDL_SCANCODE_1: return 0x02;
        case SDL_SCANCODE_2: return 0x03;
        case SDL_SCANCODE_3: return 0x04;
        case SDL_SCANCODE_4: return 0x05;
        case SDL_SCANCODE_5: return 0x06;
        case SDL_SCANCODE_6: return 0x07;
        case SDL_SCANCODE_7: return 0x08;
        case SDL_SCANCODE_8: return 0x09;
        case SDL_SCANCODE_9: return 0x0A;
        case SDL_SCANCODE_0: return 0x0B;
        case SDL_SCANCODE_MINUS: return 0x0C;
        case SDL_SCANCODE_EQUALS: return 0x0D;
        case SDL_SCANCODE_BACKSPACE: return 0x0E;
        case SDL_SCANCODE_TAB: return 0x0F;
        case SDL_SCANCODE_Q: return 0x10;
        case SDL_SCANCODE_W: return 0x11;
        case SDL_SCANCODE_E: return 0x12;
        case SDL_SCANCODE_R: return 0x13;
        case SDL_SCANCODE_T: return 0x14;
        case SDL_SCANCODE_Y: return 0x15;
        case SDL_SCANCODE_U: return 0x16;
        case SDL_SCANCODE_I: return 0x17;
        case SDL_SCANCODE_O: return 0x18;
        case SDL_SCANCODE_P: return 0x19;
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
        case SDL_SCANCODE_RETURN: return 0x1C;
        case SDL_SCANCODE_KP_ENTER: return 0x1C;
        case SDL_SCANCODE_A: return 0x1E;
        case SDL_SCANCODE_S: return 0x1F;
        case SDL_SCANCODE_D: return 0x20;
        case SDL_SCANCODE_F: return 0x21;
        case SDL_SCANCODE_G: return 0x22;
        case SDL_SCANCODE_H: return 0x23;
        case SDL_SCANCODE_J: return 0x24;
        case SDL_SCANCODE_K: return 0x25;
        case SDL_SCANCODE_L: return 0x26;
        case SDL_SCANCODE_SEMICOLON: return 0x27;
        case SDL_SCANCODE_APOSTROPHE: return 0x28;
        case SDL_SCANCODE_GRAVE: return 0x29;
        case SDL_SCANCODE_BACKSLASH: return 0x2B;
        case SDL_SCANCODE_NONUSHASH: return 0x2B;
        case SDL_SCANCODE_Z: return 0x2C;
        case SDL_SCANCODE_X: return 0x2D;
        case SDL_SCANCODE_C: return 0x2E;
        case SDL_SCANCODE_V: return 0x2F;
        case SDL_SCANCODE_B: return 0x30;
        case SDL_SCANCODE_N: return 0x31;
        case SDL_SCANCODE_M: return 0x32;
        case SDL_SCANCODE_COMMA: return 0x33;
        case SDL_SCANCODE_PERIOD: return 0x34;
        case SDL_SCANCODE_SLASH: return 0x35;
        case SDL_SCANCODE_KP_DIVIDE: return 0x35;
        case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
        case SDL_SCANCODE_SPACE: return 0x39;
        case SDL_SCANCODE_F1: return 0x3B;
        case SDL_SCANCODE_F2: return 0x3C;
        case SDL_SCANCODE_F3: return 0x3D;
        case SDL_SCANCODE_F4: return 0x3E;
        case SDL_SCANCODE_F5: return 0x3F;
        case SDL_SCANCODE_F6: return 0x40;
        case SDL_SCANCODE_F7: return 0x41;
        case SDL_SCANCODE_F8: return 0x42;
        case SDL_SCANCODE_F9: return 0x43;
        case SDL_SCANCODE_F10: return 0x44;
        case SDL_SCANCODE_HOME: case SDL_SCANCODE_KP_7: return 0x47;
        case SDL_SCANCODE_UP: case SDL_SCANCODE_KP_8: return 0x48;
        case SDL_SCANCODE_PAGEUP: case SDL_SCANCODE_KP_9: return 0x49;
        case SDL_SCANCODE_KP_MINUS: return 0x4A;
        case SDL_SCANCODE_LEFT: case SDL_SCANCODE_KP_4: return 0x4B;
        case SDL_SCANCODE_KP_5: return 0x4C;
        case SDL_SCANCODE_RIGHT: case SDL_SCANCODE_KP_6: return 0x4D;
        case SDL_SCANCODE_KP_PLUS: return 0x4E;
        case SDL_SCANCODE_END: case SDL_SCANCODE_KP_1: return 0x4F;
        case SDL_SCANCODE_DOWN: case SDL_SCANCODE_KP_2: return 0x50;
        case SDL_SCANCODE_PAGEDOWN: case SDL_SCANCODE_KP_3: return 0x51;
        case SDL_SCANCODE_INSERT: case SDL_SCANCODE_KP_0: return 0x52;
        case SDL_SCANCODE_DELETE: case SDL_SCANCODE_KP_PERIOD: return 0x53;
        case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
        case SDL_SCANCODE_F11: return 0x85;  // the enhanced keyboard's codes
        case SDL_SCANCODE_F12: return 0x86;
        default: return 0;
    }
}

// The keypad's digit keys and its point: characters only while Num Lock is
// on, and Shift reverses Num Lock as it does on a PC.
char KeypadCharacter(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_KP_0: return '0';
        case SDL_SCANCODE_KP_1: return '1';
        case SDL_SCANCODE_KP_2: return '2';
        case SDL_SCANCODE_KP_3: return '3';
        case SDL_SCANCODE_KP_4: return '4';
        case SDL_SCANCODE_KP_5: return '5';
        case SDL_SCANCODE_KP_6: return '6';
        case SDL_SCANCODE_KP_7: return '7';
        case SDL_SCANCODE_KP_8: return '8';
        case SDL_SCANCODE_KP_9: return '9';
        case SDL_SCANCODE_KP_PERIOD: return '.';
        default: return 0;
    }
}

// What Shift makes of a digit or a punctuation key, as a US keyboard prints.
char ShiftedSymbol(char c) {
    switch (c) {
        case '1': return '!';
        case '2': return '@';
        case '3': return '#';
        case '4': return '$';
        case '5': return '%';
        case '6': return '^';
        case '7': return '&';
        case '8': return '*';
        case '9': return '(';
        case '0': return ')';
        case '-': return '_';
        case '=': return '+';
        case '[': return '{';
        case ']': return '}';
        case '\\': return '|';
        case ';': return ':';
        case '\'': return '"';
        case ',': return '<';
        case '.': return '>';
        case '/': return '?';
        case '`': return '~';
        default: return c;
    }
}

// Function keys F1 to F10 move to other scan codes under Shift, Ctrl and Alt.
std::uint8_t FunctionKeyScan(std::uint8_t scan, bool shift, bool ctrl, bool alt) {
    const int n = scan - 0x3B;  // 0 for F1
    if (alt) return static_cast<std::uint8_t>(0x68 + n);
    if (ctrl) return static_cast<std::uint8_t>(0x5E + n);
    if (shift) return static_cast<std::uint8_t>(0x54 + n);
    return scan;
}

std::uint8_t Character(SDL_Scancode s, SDL_Keycode key, bool shift, bool ctrl, bool alt, bool caps,
                       bool num) {
    if (alt) return 0;  // Alt keys carry their scan code alone
    switch (s) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return ctrl ? 0x0A : 0x0D;
        case SDL_SCANCODE_ESCAPE: return 0x1B;
        case SDL_SCANCODE_BACKSPACE: return ctrl ? 0x7F : 0x08;
        case SDL_SCANCODE_TAB: return shift || ctrl ? 0 : 0x09;
        case SDL_SCANCODE_SPACE: return 0x20;
        case SDL_SCANCODE_KP_DIVIDE: return '/';
        case SDL_SCANCODE_KP_MULTIPLY: return '*';
        case SDL_SCANCODE_KP_MINUS: return '-';
        case SDL_SCANCODE_KP_PLUS: return '+';
        default: break;
    }
    if (const char k = KeypadCharacter(s)) return (num != shift) && !ctrl ? static_cast<std::uint8_t>(k) : 0;
    // Every other key with a character prints what the layout puts on it.
    if (key < 0x21 || key > 0x7E) return 0;
    char c = static_cast<char>(key);
    if (c >= 'a' && c <= 'z') {
        if (ctrl) return static_cast<std::uint8_t>(c - 'a' + 1);
        return static_cast<std::uint8_t>(shift != caps ? c - 'a' + 'A' : c);
    }
    if (ctrl) return 0;
    if (shift) c = ShiftedSymbol(c);
    return static_cast<std::uint8_t>(c);
}

}  // namespace

std::uint16_t BiosKeyWord(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
    std::uint8_t scan = ScanCode(scancode);
    if (scan == 0) return 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool caps = (modifiers & KMOD_CAPS) != 0;
    const bool num = (modifiers & KMOD_NUM) != 0;
    if (scan >= 0x3B && scan <= 0x44) scan = FunctionKeyScan(scan, shift, ctrl, alt);
    const std::uint8_t ch = Character(scancode, keycode, shift, ctrl, alt, caps, num);
    return static_cast<std::uint16_t>(scan << 8 | ch);
}

}  // namespace cubefall
