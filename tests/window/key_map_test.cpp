// SPDX-License-Identifier: GPL-2.0-or-later
// Key presses become the key words a PC's BIOS would have buffered: the
// cases of tests/key_cases.txt, which the page's key map meets as well.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/sdl/key_map.h"

namespace cubefall {
namespace {

// The window's names of the keys' places, by the page's names.
const std::map<std::string, SDL_Scancode>& PlacesByPageName() {
    static const std::map<std::string, SDL_Scancode> places = {
#define KEY(sdl, dom, plain, shift, ctrl, alt, kind) {#dom, SDL_SCANCODE_##sdl},
#include "hosts/key_table.def"
    };
    return places;
}

// The keys the table leaves out that the cases name, by the window's names.
const std::map<std::string, SDL_Scancode> kKeysLeftOut = {
    {"LSHIFT", SDL_SCANCODE_LSHIFT},
    {"RCTRL", SDL_SCANCODE_RCTRL},
    {"LALT", SDL_SCANCODE_LALT},
    {"CAPSLOCK", SDL_SCANCODE_CAPSLOCK},
    {"NUMLOCKCLEAR", SDL_SCANCODE_NUMLOCKCLEAR},
    {"LGUI", SDL_SCANCODE_LGUI},
    {"VOLUMEUP", SDL_SCANCODE_VOLUMEUP},
    {"UNKNOWN", SDL_SCANCODE_UNKNOWN},
};

const std::map<std::string, std::uint16_t> kModifiers = {
    {"shift", KMOD_LSHIFT}, {"rshift", KMOD_RSHIFT}, {"ctrl", KMOD_LCTRL}, {"rctrl", KMOD_RCTRL},
    {"alt", KMOD_LALT},     {"ralt", KMOD_RALT},     {"caps", KMOD_CAPS},  {"num", KMOD_NUM},
};

// The characters of a UTF-8 string.
std::vector<char32_t> CodePoints(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += length;
    }
    return out;
}

struct KeyCase {
    std::string line;  // where in the file and what it says, for a failure
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode keycode = SDLK_UNKNOWN;
    std::uint16_t mod = KMOD_NONE;
    std::uint16_t word = 0;
};

// The cases as the window meets them; a line it cannot read fails the test.
std::vector<KeyCase> ReadCases() {
    std::ifstream file(CUBEFALL_KEY_CASES);
    EXPECT_TRUE(file) << "cannot read " << CUBEFALL_KEY_CASES;
    std::vector<KeyCase> cases;
    std::string text;
    std::string group;
    for (int number = 1; std::getline(file, text); ++number) {
        if (text.rfind("## ", 0) == 0) group = text.substr(3);
        if (text.empty() || text[0] == '#') continue;
        KeyCase c;
        c.line = "key_cases.txt:" + std::to_string(number) + " (" + group + "): " + text;
        std::istringstream fields(text);
        std::string key, layout, modifiers, word;
        if (!(fields >> key >> layout >> modifiers >> word)) {
            ADD_FAILURE() << c.line << ": not key, layout, modifiers and word";
            continue;
        }
        if (const std::size_t equals = key.find('='); equals != std::string::npos) {
            const auto left_out = kKeysLeftOut.find(key.substr(equals + 1));
            if (left_out == kKeysLeftOut.end()) {
                ADD_FAILURE() << c.line << ": no such key outside the table";
                continue;
            }
            c.scancode = left_out->second;
        } else {
            const auto place = PlacesByPageName().find(key);
            if (place == PlacesByPageName().end()) {
                ADD_FAILURE() << c.line << ": no such key in the table";
                continue;
            }
            c.scancode = place->second;
        }
        // SDL names a key by its unshifted character; the keypad's and the
        // keys without one by their place.
        const std::vector<char32_t> printed = CodePoints(layout);
        c.keycode = layout == "-" || printed.size() == 1 ? SDL_SCANCODE_TO_KEYCODE(c.scancode)
                                                         : static_cast<SDL_Keycode>(printed[0]);
        bool known = true;
        if (modifiers != "-") {
            std::istringstream names(modifiers);
            for (std::string name; std::getline(names, name, '+');) {
                const auto modifier = kModifiers.find(name);
                if (modifier == kModifiers.end()) {
                    ADD_FAILURE() << c.line << ": no modifier " << name;
                    known = false;
                } else {
                    c.mod = static_cast<std::uint16_t>(c.mod | modifier->second);
                }
            }
        }
        if (!known) continue;
        c.word = static_cast<std::uint16_t>(std::stoul(word, nullptr, 16));
        cases.push_back(c);
    }
    return cases;
}

TEST(KeyMap, KeysBecomeTheWordsTheBiosBuffers) {
    const std::vector<KeyCase> cases = ReadCases();
    EXPECT_GT(cases.size(), 50u) << "the cases of " << CUBEFALL_KEY_CASES;
    for (const KeyCase& c : cases) {
        const std::uint16_t got = BiosKeyWord(c.scancode, c.keycode, c.mod);
        EXPECT_EQ(got, c.word) << c.line << ": got 0x" << std::hex << got;
    }
}

// Each key once in the table, by both hosts' names: a second row for a key
// would be silently passed over by one host or the other.
TEST(KeyMap, TheTableNamesEachKeyOnce) {
    std::map<std::string, int> names;
#define KEY(sdl, dom, plain, shift, ctrl, alt, kind) ++names["window " #sdl], ++names["page " #dom];
#include "hosts/key_table.def"
    for (const auto& [name, rows] : names) EXPECT_EQ(rows, 1) << name;
    EXPECT_EQ(names.size(), 2 * std::size(kKeyRows));
}

// The window keeps F1, F2, F11, Alt+Enter and Pause for itself.
TEST(KeyMap, TheWindowsOwnKeys) {
    struct OwnKey {
        SDL_Scancode scancode;
        std::uint16_t mod;
        HostKey own;
    };
    const OwnKey keys[] = {
        {SDL_SCANCODE_F1, KMOD_NONE, HostKey::kHelp},
        {SDL_SCANCODE_F1, KMOD_LSHIFT, HostKey::kHelp},
        {SDL_SCANCODE_F2, KMOD_NONE, HostKey::kColours},
        {SDL_SCANCODE_F11, KMOD_NONE, HostKey::kFullscreen},
        {SDL_SCANCODE_RETURN, KMOD_LALT, HostKey::kFullscreen},
        {SDL_SCANCODE_KP_ENTER, KMOD_RALT, HostKey::kFullscreen},
        {SDL_SCANCODE_PAUSE, KMOD_NONE, HostKey::kPause},
        {SDL_SCANCODE_RETURN, KMOD_NONE, HostKey::kNone},
        {SDL_SCANCODE_RETURN, KMOD_LCTRL, HostKey::kNone},
        {SDL_SCANCODE_F3, KMOD_NONE, HostKey::kOptions},
        {SDL_SCANCODE_F4, KMOD_NONE, HostKey::kNone},
        {SDL_SCANCODE_ESCAPE, KMOD_LALT, HostKey::kNone},
    };
    for (const OwnKey& k : keys) {
        EXPECT_EQ(HostKeyOf(k.scancode, k.mod), k.own)
            << SDL_GetScancodeName(k.scancode) << " with modifiers 0x" << std::hex << k.mod;
    }
}

}  // namespace
}  // namespace cubefall
