// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/key_choices.h"

#include <algorithm>
#include <cctype>

#include "hosts/sdl/key_map.h"

namespace cubefall {

namespace {

// Rows stand in the order of GameAction, because InfoOf indexes by the enum's value and
// GameActionNamed casts a row's index back: "colour" is row 3, and kColour is 3. A row moved
// without the enum would give an action another one's word.
constexpr std::array<GameActionInfo, kGameActions> kActions = {{
    {"left", "left", "Left", PlainKeyWord(SDL_SCANCODE_LEFT)},
    {"right", "right", "Right", PlainKeyWord(SDL_SCANCODE_RIGHT)},
    {"turn", "turn", "Up", PlainKeyWord(SDL_SCANCODE_UP)},
    {"colour", "colour", "Down", PlainKeyWord(SDL_SCANCODE_DOWN)},
    {"drop", "drop", "Space", PlainKeyWord(SDL_SCANCODE_SPACE)},
    {"sound_off", "sound off", "S", PlainKeyWord(SDL_SCANCODE_S)},
    {"quit", "quit", "Q, X, Esc", PlainKeyWord(SDL_SCANCODE_ESCAPE)},
}};

// The game's own keys for each action, as the help lists them.
struct FirstKey {
    SDL_Scancode key;
    GameAction action;
};
// An action may have several rows here, as quit has for Q, X and Escape, while kActions holds one
// word for each action: a second key for quit gives Escape's word.
constexpr FirstKey kFirstKeys[] = {
    {SDL_SCANCODE_LEFT, GameAction::kLeft},   {SDL_SCANCODE_RIGHT, GameAction::kRight},
    {SDL_SCANCODE_UP, GameAction::kTurn},     {SDL_SCANCODE_DOWN, GameAction::kColour},
    {SDL_SCANCODE_SPACE, GameAction::kDrop},  {SDL_SCANCODE_S, GameAction::kSoundOff},
    {SDL_SCANCODE_Q, GameAction::kQuit},      {SDL_SCANCODE_X, GameAction::kQuit},
    {SDL_SCANCODE_ESCAPE, GameAction::kQuit},
};

// The keys the window keeps for itself: help, colours, options, fullscreen,
// pause, and a replay's fast forward.
constexpr SDL_Scancode kWindowKeys[] = {SDL_SCANCODE_F1,  SDL_SCANCODE_F2,    SDL_SCANCODE_F3,
                                        SDL_SCANCODE_F11, SDL_SCANCODE_PAUSE, SDL_SCANCODE_TAB};

struct NamedKey {
    SDL_Scancode key;
    const char* name;
};
// Each KEY row of the table becomes one entry, its first argument used both for the scancode and,
// as text, for the name; the other arguments are dropped here.
constexpr NamedKey kNamedKeys[] = {
#define KEY(sdl, dom, plain, shift, ctrl, alt, kind) {SDL_SCANCODE_##sdl, #sdl},
#include "hosts/key_table.def"
};

// The sizes are compared first, since std::equal reads as many characters of b as a has. The casts
// matter because toupper is undefined for negative char values.
bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

const GameActionInfo& InfoOf(GameAction action) { return kActions[static_cast<std::size_t>(action)]; }

std::optional<GameAction> GameActionNamed(std::string_view name) {
    for (std::size_t i = 0; i < kActions.size(); ++i)
        if (name == kActions[i].name) return static_cast<GameAction>(i);
    return std::nullopt;
}

std::optional<std::string_view> KeyFileName(SDL_Scancode key) {
    for (const NamedKey& k : kNamedKeys)
        if (k.key == key) return k.name;
    return std::nullopt;
}

std::optional<SDL_Scancode> KeyNamed(std::string_view name) {
    for (const NamedKey& k : kNamedKeys)
        if (SameLetters(name, k.name)) return k.key;
    return std::nullopt;
}

// SDL gives an empty string for a key it has no name for; then the table's name serves, and
// failing that the scancode's number.
std::string KeyShownName(SDL_Scancode key) {
    const char* name = SDL_GetScancodeName(key);
    if (name != nullptr && *name != '\0') return name;
    const std::optional<std::string_view> own = KeyFileName(key);
    return own ? std::string(*own) : "key " + std::to_string(static_cast<int>(key));
}

// An action without a second key holds nullopt, which equals no key. set() does not look for
// duplicates, so if two actions held one key the earlier in GameAction would answer.
std::optional<GameAction> KeyChoices::action_of(SDL_Scancode key) const {
    for (std::size_t i = 0; i < second_.size(); ++i)
        if (second_[i] == key) return static_cast<GameAction>(i);
    return std::nullopt;
}

std::optional<std::uint16_t> KeyChoices::word_of(SDL_Scancode key) const {
    const std::optional<GameAction> action = action_of(key);
    if (!action) return std::nullopt;
    return InfoOf(*action).word;
}

// The first reason that applies is the one told, so the order of the tests decides the words.
std::string KeyChoices::refusal(GameAction action, SDL_Scancode key, SDL_Keycode keycode, bool p_pauses) const {
    const std::string name = KeyShownName(key);
    if (std::find(std::begin(kWindowKeys), std::end(kWindowKeys), key) != std::end(kWindowKeys))
        return name + " is the window's own key";
    // Either the key's place or its printed letter is enough, so a layout with P elsewhere is
    // covered too.
    if (p_pauses && (key == SDL_SCANCODE_P || keycode == SDLK_p)) return "P pauses the game: turn that off first";
    if (!KeyFileName(key)) return name + " gives the game nothing";
    for (const FirstKey& first : kFirstKeys)
        if (first.key == key) return name + " is " + InfoOf(first.action).words + "'s own key";
    // With J as turn's second key, asking for J again for turn passes, but for drop it gives "J is
    // turn's second key already".
    const std::optional<GameAction> holder = action_of(key);
    if (holder && *holder != action) return name + " is " + InfoOf(*holder).words + "'s second key already";
    return {};
}

std::optional<GameAction> KeyChoices::holding_p() const { return action_of(SDL_SCANCODE_P); }

}  // namespace cubefall
