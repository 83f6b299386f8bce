// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/controls_help.h"

#include <string_view>

namespace cubefall {

namespace {

// Turns the header's fixed help tables into the lines to show, row by row in table order, finding
// the rows that depend on the player's options by their key text, which must therefore match the
// tables exactly.
constexpr std::string_view kPauseKeys = "Pause, P";

// The action whose own key a help line names alone, if any.
std::optional<GameAction> ActionOfKeys(std::string_view keys) {
    for (std::size_t i = 0; i < kGameActions; ++i) {
        const GameAction action = static_cast<GameAction>(i);
        // Compares the whole text, so a row naming several keys, such as "Q, X, Esc", gets no
        // second key unless an action's first_key reads just that.
        if (keys == InfoOf(action).first_key) return action;
    }
    return std::nullopt;
}

std::string WithSecond(const char* first, std::optional<SDL_Scancode> second) {
    std::string keys = first;
    if (second) keys += ", " + KeyShownName(*second);
    return keys;
}

HelpLine Line(const ControlHelp& c, bool p_pauses) {
    // Both tables carry this row, so a game and a recording lose P alike.
    if (!p_pauses && c.keys == kPauseKeys) return {"Pause", c.action};
    return {c.keys, c.action};
}

}  // namespace

std::vector<HelpLine> ControlHelpLines(const KeyChoices& keys, bool p_pauses) {
    std::vector<HelpLine> lines;
    for (const ControlHelp& c : kControlHelp) {
        const std::optional<SDL_Scancode> left = keys.second(GameAction::kLeft),
                                          right = keys.second(GameAction::kRight);
        // One second key is enough to split the row: with J for left alone, the lines read "Left,
        // J" and "Right".
        if (std::string_view(c.keys) == "Left, Right" && (left || right)) {
            lines.push_back({WithSecond("Left", left), "move the piece left"});
            lines.push_back({WithSecond("Right", right), "move the piece right"});
        } else if (const std::optional<GameAction> action = ActionOfKeys(c.keys)) {
            lines.push_back({WithSecond(c.keys, keys.second(*action)), c.action});
        } else {
            lines.push_back(Line(c, p_pauses));
        }
    }
    return lines;
}

std::vector<HelpLine> ReplayHelpLines(bool p_pauses) {
    std::vector<HelpLine> lines;
    for (const ControlHelp& c : kReplayHelp) lines.push_back(Line(c, p_pauses));
    return lines;
}

}  // namespace cubefall
