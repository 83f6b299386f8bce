// SPDX-License-Identifier: GPL-2.0-or-later
// A second key for each of the game's actions: which keys may be chosen,
// the word a chosen key gives, and the keys' names in the settings file.
#include <gtest/gtest.h>

#include "hosts/sdl/key_choices.h"
#include "hosts/sdl/key_map.h"

namespace cubefall {
namespace {

TEST(KeyChoices, WhichKeysMayBeChosen) {
    KeyChoices keys;
    keys.set(GameAction::kTurn, SDL_SCANCODE_K);
    struct Case {
        GameAction action;
        SDL_Scancode key;
        SDL_Keycode printed;
        bool p_pauses;
        const char* refusal;  // "" when the key may be chosen
    };
    const Case cases[] = {
        {GameAction::kDrop, SDL_SCANCODE_J, SDLK_j, true, ""},
        {GameAction::kTurn, SDL_SCANCODE_K, SDLK_k, true, ""},  // its own again: no change
        {GameAction::kDrop, SDL_SCANCODE_K, SDLK_k, true, "K is turn's second key already"},
        {GameAction::kDrop, SDL_SCANCODE_F1, SDLK_F1, true, "F1 is the window's own key"},
        {GameAction::kDrop, SDL_SCANCODE_F2, SDLK_F2, true, "F2 is the window's own key"},
        {GameAction::kDrop, SDL_SCANCODE_F3, SDLK_F3, true, "F3 is the window's own key"},
        {GameAction::kDrop, SDL_SCANCODE_F11, SDLK_F11, true, "F11 is the window's own key"},
        {GameAction::kDrop, SDL_SCANCODE_PAUSE, SDLK_PAUSE, true, "Pause is the window's own key"},
        {GameAction::kDrop, SDL_SCANCODE_TAB, SDLK_TAB, true, "Tab is the window's own key"},
        {GameAction::kDrop, SDL_SCANCODE_P, SDLK_p, true, "P pauses the game: turn that off first"},
        {GameAction::kDrop, SDL_SCANCODE_P, SDLK_p, false, ""},
        // A layout that prints p elsewhere: P pauses by its letter.
        {GameAction::kDrop, SDL_SCANCODE_R, SDLK_p, true, "P pauses the game: turn that off first"},
        {GameAction::kDrop, SDL_SCANCODE_SPACE, SDLK_SPACE, true, "Space is drop's own key"},
        {GameAction::kTurn, SDL_SCANCODE_LEFT, SDLK_LEFT, true, "Left is left's own key"},
        {GameAction::kDrop, SDL_SCANCODE_X, SDLK_x, true, "X is quit's own key"},
        {GameAction::kDrop, SDL_SCANCODE_S, SDLK_s, true, "S is sound off's own key"},
        {GameAction::kDrop, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, true, "Left Shift gives the game nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KeyShownName(c.key));
        EXPECT_EQ(keys.refusal(c.action, c.key, c.printed, c.p_pauses), c.refusal);
    }
}

// A second key gives the word of its action's own key, whatever the key's
// own word is; other keys give none, and go the keyboard's way.
TEST(KeyChoices, AChosenKeyGivesItsActionsOwnWord) {
    KeyChoices keys;
    keys.set(GameAction::kDrop, SDL_SCANCODE_J);
    keys.set(GameAction::kSoundOff, SDL_SCANCODE_P);
    keys.set(GameAction::kQuit, SDL_SCANCODE_F5);
    keys.set(GameAction::kLeft, SDL_SCANCODE_KP_6);  // Right's own scan code
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_J), PlainKeyWord(SDL_SCANCODE_SPACE));
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_P), PlainKeyWord(SDL_SCANCODE_S));
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_F5), PlainKeyWord(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_KP_6), PlainKeyWord(SDL_SCANCODE_LEFT));
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_SPACE), std::nullopt);
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_K), std::nullopt);
    EXPECT_EQ(keys.holding_p(), GameAction::kSoundOff);
    keys.set(GameAction::kSoundOff, std::nullopt);
    EXPECT_EQ(keys.word_of(SDL_SCANCODE_P), std::nullopt);
    EXPECT_EQ(keys.holding_p(), std::nullopt);
}

// Every key of the table has a name of its own in the file, which reads
// back as that key; a name of no key is none.
TEST(KeyChoices, EveryKeyNamedInTheFileReadsBack) {
    for (const KeyRow& row : kKeyRows) {
        const std::optional<std::string_view> name = KeyFileName(row.scancode);
        ASSERT_TRUE(name) << row.scancode;
        EXPECT_EQ(KeyNamed(*name), row.scancode) << *name;
        EXPECT_EQ(name->find(' '), std::string_view::npos) << *name;
    }
    EXPECT_EQ(KeyNamed("kp_enter"), SDL_SCANCODE_KP_ENTER);
    EXPECT_EQ(KeyNamed("Keypad 4"), std::nullopt);
    EXPECT_EQ(KeyNamed(""), std::nullopt);
    EXPECT_EQ(KeyFileName(SDL_SCANCODE_PAUSE), std::nullopt);
    for (const char* action : {"left", "right", "turn", "colour", "drop", "sound_off", "quit"})
        EXPECT_TRUE(GameActionNamed(action)) << action;
    EXPECT_EQ(GameActionNamed("Drop"), std::nullopt);
}

}  // namespace
}  // namespace cubefall
