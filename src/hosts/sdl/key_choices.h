// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A second key of the player's choice for each of the game's actions. The
// chosen key gives the game the word of the action's own key (as a pad's
// controls do), so the game, its recordings and their replays never learn
// that another key was pressed.
//
// Only the keys a PC keyboard has can be chosen (hosts/key_table.def), and
// not those the window keeps for itself, nor a key that is already an
// action's: the game's own keys and the other second keys.
#include <SDL_keyboard.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cubefall {

enum class GameAction { kLeft, kRight, kTurn, kColour, kDrop, kSoundOff, kQuit };
inline constexpr std::size_t kGameActions = 7;

struct GameActionInfo {
    const char* name;       // in the settings file: key NAME KEY
    const char* words;      // as the options screen and the help say it
    const char* first_key;  // the game's own key(s), as the help names them
    std::uint16_t word;     // the word the game is given for the action's own key
};

const GameActionInfo& InfoOf(GameAction action);
std::optional<GameAction> GameActionNamed(std::string_view name);

// The key's name in the settings file: its place as key_table.def names it
// ("J", "KP_4", "RETURN"), none for a key the table lacks.
std::optional<std::string_view> KeyFileName(SDL_Scancode key);
// The key a settings file names (any letter case); none for another name.
std::optional<SDL_Scancode> KeyNamed(std::string_view name);
// The key as the player reads it ("J", "Keypad 4", "Return").
std::string KeyShownName(SDL_Scancode key);

class KeyChoices {
public:
    std::optional<SDL_Scancode> second(GameAction action) const { return second_[Index(action)]; }
    void set(GameAction action, std::optional<SDL_Scancode> key) { second_[Index(action)] = key; }

    // The action whose second key `key` is, if any.
    std::optional<GameAction> action_of(SDL_Scancode key) const;
    // The word the game is given for `key`: its action's own key's, when it
    // is a second key; none otherwise.
    std::optional<std::uint16_t> word_of(SDL_Scancode key) const;

    // Why `key` cannot be `action`'s second key (a few words for the
    // options screen), or empty when it can. `keycode` is what the layout
    // prints on it: P pauses by its letter. Choosing an action's own second
    // key again is no change, and allowed.
    std::string refusal(GameAction action, SDL_Scancode key, SDL_Keycode keycode, bool p_pauses) const;
    // The action whose second key stops P from pausing, if any.
    std::optional<GameAction> holding_p() const;

    bool operator==(const KeyChoices&) const = default;

private:
    static std::size_t Index(GameAction action) { return static_cast<std::size_t>(action); }
    std::array<std::optional<SDL_Scancode>, kGameActions> second_{};
};

}  // namespace cubefall
