// SPDX-License-Identifier: GPL-2.0-or-later
// The options screen's keys and what they change, and the help as the
// player's options make it.
#include <gtest/gtest.h>

#include <algorithm>

#include "hosts/sdl/controls_help.h"
#include "hosts/sdl/host_screens.h"
#include "hosts/sdl/options_screen.h"

namespace cubefall {
namespace {

constexpr int kKeyLineDrop = OptionsScreen::kFirstKeyLine + static_cast<int>(GameAction::kDrop);

void Press(OptionsScreen& screen, std::initializer_list<SDL_Scancode> keys) {
    for (const SDL_Scancode key : keys)
        ASSERT_EQ(screen.key(key, SDL_GetKeyFromScancode(key)), OptionsScreen::After::kStay);
}

void SelectLine(OptionsScreen& screen, int line) {
    while (screen.selected() != line) Press(screen, {SDL_SCANCODE_DOWN});
}

TEST(OptionsScreen, TheArrowsChooseAndChange) {
    OptionsScreen screen{WindowSettings{}};
    Press(screen, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN, SDL_SCANCODE_RETURN, SDL_SCANCODE_DOWN});
    EXPECT_EQ(screen.options().colours, CubeColours::kDistinct);
    EXPECT_EQ(screen.options().fullscreen_scale, FullscreenScale::kFill);
    EXPECT_EQ(screen.selected(), OptionsScreen::kVolume);
    Press(screen, {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT});
    EXPECT_EQ(screen.options().volume, kFullVolume - 3);
    for (int i = 0; i < 12; ++i) Press(screen, {SDL_SCANCODE_LEFT});
    EXPECT_EQ(screen.options().volume, 0);  // off, and no lower
    for (int i = 0; i < 12; ++i) Press(screen, {SDL_SCANCODE_RIGHT});
    EXPECT_EQ(screen.options().volume, kFullVolume);
    Press(screen, {SDL_SCANCODE_DOWN, SDL_SCANCODE_RIGHT});
    EXPECT_FALSE(screen.options().p_pauses);
    // Up from the first line goes round to the last.
    SelectLine(screen, 0);
    Press(screen, {SDL_SCANCODE_UP});
    EXPECT_EQ(screen.selected(), OptionsScreen::kLines - 1);
    EXPECT_EQ(screen.key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), OptionsScreen::After::kClose);
    EXPECT_EQ(screen.key(SDL_SCANCODE_F3, SDLK_F3), OptionsScreen::After::kClose);
}

// Enter on a key's line waits for the key; a key refused says why and the
// screen waits on; Esc then leaves the action without a second key.
TEST(OptionsScreen, AKeysLineWaitsForTheKey) {
    OptionsScreen screen{WindowSettings{}};
    SelectLine(screen, kKeyLineDrop);
    Press(screen, {SDL_SCANCODE_RETURN});
    EXPECT_EQ(screen.waiting(), GameAction::kDrop);
    Press(screen, {SDL_SCANCODE_F1});
    EXPECT_EQ(screen.refusal(), "F1 is the window's own key");
    Press(screen, {SDL_SCANCODE_P});
    EXPECT_EQ(screen.refusal(), "P pauses the game: turn that off first");
    EXPECT_EQ(screen.waiting(), GameAction::kDrop);
    Press(screen, {SDL_SCANCODE_J});
    EXPECT_EQ(screen.waiting(), std::nullopt);
    EXPECT_EQ(screen.refusal(), "");
    EXPECT_EQ(screen.options().keys.second(GameAction::kDrop), SDL_SCANCODE_J);
    // Esc while waiting is no key, and does not close the screen.
    Press(screen, {SDL_SCANCODE_RIGHT, SDL_SCANCODE_ESCAPE});
    EXPECT_EQ(screen.options().keys.second(GameAction::kDrop), std::nullopt);
    EXPECT_EQ(screen.waiting(), std::nullopt);
}

// P cannot both pause and be a key: it is freed before P may pause again.
TEST(OptionsScreen, PPausesOnlyWhileNoActionHasIt) {
    OptionsScreen screen{WindowSettings{}};
    SelectLine(screen, OptionsScreen::kPPauses);
    Press(screen, {SDL_SCANCODE_RIGHT});
    SelectLine(screen, kKeyLineDrop);
    Press(screen, {SDL_SCANCODE_RETURN, SDL_SCANCODE_P});
    EXPECT_EQ(screen.options().keys.second(GameAction::kDrop), SDL_SCANCODE_P);
    SelectLine(screen, OptionsScreen::kPPauses);
    Press(screen, {SDL_SCANCODE_RIGHT});
    EXPECT_FALSE(screen.options().p_pauses);
    EXPECT_EQ(screen.refusal(), "P is drop's second key: choose another first");
}

// The help lists the second keys beside the game's own; without any it is
// the game's list as it always was.
TEST(ControlHelpLines, TheSecondKeysBesideTheGamesOwn) {
    const std::vector<HelpLine> plain = ControlHelpLines(KeyChoices{}, true);
    ASSERT_EQ(plain.size(), kControlHelp.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(plain[i].keys, kControlHelp[i].keys);
        EXPECT_EQ(plain[i].action, kControlHelp[i].action);
    }
    KeyChoices keys;
    keys.set(GameAction::kDrop, SDL_SCANCODE_J);
    keys.set(GameAction::kLeft, SDL_SCANCODE_KP_4);
    keys.set(GameAction::kQuit, SDL_SCANCODE_F5);
    const std::vector<HelpLine> chosen = ControlHelpLines(keys, false);
    const auto has = [&chosen](std::string_view k, std::string_view action) {
        return std::any_of(chosen.begin(), chosen.end(),
                           [&](const HelpLine& l) { return l.keys == k && l.action == action; });
    };
    EXPECT_TRUE(has("Space, J", "drop the piece"));
    EXPECT_TRUE(has("Left, Keypad 4", "move the piece left"));
    EXPECT_TRUE(has("Right", "move the piece right"));
    EXPECT_TRUE(has("Q, X, Esc, F5", "quit (a new record is still saved)"));
    EXPECT_TRUE(has("Pause", "pause until the next key"));
    EXPECT_TRUE(has("Up", "turn the piece"));
}

constexpr int kW = 640, kH = 480;
constexpr std::uint8_t kLightRed = 12, kLightBlue = 9;

// The screen's words stay inside its box, and a refusal is told in red.
TEST(OptionsScreen, DrawnInsideItsBox) {
    const std::vector<std::uint8_t> black(static_cast<std::size_t>(kW) * kH, 0);
    OptionsScreen screen{WindowSettings{}};
    SelectLine(screen, kKeyLineDrop);
    Press(screen, {SDL_SCANCODE_RETURN});
    Framebuffer waiting(kW, kH);
    DrawOptions(waiting, black, screen);
    Press(screen, {SDL_SCANCODE_F11});
    Framebuffer refused(kW, kH);
    DrawOptions(refused, black, screen);
    const auto count = [](const Framebuffer& f, std::uint8_t colour) {
        return std::count(f.pixels().begin(), f.pixels().end(), colour);
    };
    EXPECT_EQ(count(waiting, kLightRed), 0);
    EXPECT_GT(count(refused, kLightRed), 50);
    // Everything but black lies within the light blue ring.
    int x1 = kW, y1 = kH, x2 = -1, y2 = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (refused.at(x, y) == kLightBlue) {
                x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            }
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (x < x1 || x > x2 || y < y1 || y > y2) {
                ASSERT_EQ(refused.at(x, y), 0) << x << "," << y;
            }
    EXPECT_GT(y1, 0);
    EXPECT_LT(y2, kH - 1);
}

}  // namespace
}  // namespace cubefall
