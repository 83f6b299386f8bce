// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/key_map.h"

namespace cubefall {

namespace {

// The row of the key at a place, or nullptr for a key the BIOS buffers
// nothing for.
const KeyRow* KeyRowAt(SDL_Scancode scancode) {
    for (const KeyRow& row : kKeyRows) {
        if (row.scancode == scancode) return &row;
    }
    return nullptr;
}

// Which of a row's words the held modifiers pick: Alt over Ctrl over Shift.
// `shifted` is Shift as the key takes it (a lock key may reverse it).
std::size_t Column(bool shifted, bool ctrl, bool alt) {
    if (alt) return 3;
    if (ctrl) return 2;
    return shifted ? 1 : 0;
}

std::uint8_t Character(std::uint16_t word) { return static_cast<std::uint8_t>(word & 0xFF); }

// The US key that prints a character unshifted, whose words tell what Shift
// and Ctrl make of it; nullptr when none does.
const KeyRow* RowPrinting(char c) {
    for (const KeyRow& row : kKeyRows) {
        const bool from_layout = row.kind == KeyKind::kLayout || row.kind == KeyKind::kLetter;
        if (from_layout && Character(row.words[0]) == static_cast<std::uint8_t>(c)) return &row;
    }
    return nullptr;
}

enum class HostModifier { kAny, kAlt };

struct HostKeyRow {
    SDL_Scancode scancode;
    HostModifier modifier;
    HostKey action;
};

constexpr HostKeyRow kHostKeys[] = {
#define HOST_KEY(sdl, modifier, action) {SDL_SCANCODE_##sdl, HostModifier::k##modifier, HostKey::k##action},
#include "hosts/key_table.def"
};

}  // namespace

std::uint16_t BiosKeyWord(SDL_Scancode scancode, SDL_Keycode keycode, std::uint16_t modifiers) {
    const KeyRow* row = KeyRowAt(scancode);
    if (row == nullptr) return 0;
    const bool shift = (modifiers & KMOD_SHIFT) != 0;
    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_ALT) != 0;
    const bool caps = (modifiers & KMOD_CAPS) != 0;
    const bool num = (modifiers & KMOD_NUM) != 0;
    // The lock keys never move a scan code, only a character.
    const std::uint16_t scan = row->words[Column(shift, ctrl, alt)] & 0xFF00;
    std::uint8_t ch = 0;
    switch (row->kind) {
        case KeyKind::kFixed: ch = Character(row->words[Column(shift, ctrl, alt)]); break;
        case KeyKind::kKeypad: ch = Character(row->words[Column(shift != num, ctrl, alt)]); break;
        case KeyKind::kLayout:
        case KeyKind::kLetter:
            // The layout's character, unshifted (as SDL names a key), if the
            // BIOS's code page shares it.
            if (keycode < 0x21 || keycode > 0x7E) break;
            if (const KeyRow* printing = RowPrinting(static_cast<char>(keycode))) {
                const bool caps_shifts = printing->kind == KeyKind::kLetter && caps;
                ch = Character(printing->words[Column(shift != caps_shifts, ctrl, alt)]);
            } else if (!ctrl && !alt) {
                ch = static_cast<std::uint8_t>(keycode);
            }
            break;
    }
    return static_cast<std::uint16_t>(scan | ch);
}

HostKey HostKeyOf(SDL_Scancode scancode, std::uint16_t modifiers) {
    for (const HostKeyRow& row : kHostKeys) {
        const bool held = row.modifier == HostModifier::kAny || (modifiers & KMOD_ALT) != 0;
        if (row.scancode == scancode && held) return row.action;
    }
    return HostKey::kNone;
}

}  // namespace cubefall
