// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The name typed for a game that entered the best games. While it is typed
// every key is text: the window hands over the characters it was given as
// key words of their own (no scan code, the character in the low byte), and
// Enter, Esc and Backspace as their keys' words.
#include <cstdint>
#include <string>

namespace cubefall {

class NameEntry {
public:
    enum class Step { kTyping, kDone, kSkipped };

    // The field starts with `offered` (the name last typed), to keep with
    // Enter or change.
    explicit NameEntry(std::string offered);

    // What a key word does: a printable ASCII character is typed (up to 20),
    // Backspace takes the last one back, Enter ends (when there is a name,
    // spaces aside), Esc skips.
    Step feed(std::uint16_t word);

    const std::string& text() const { return text_; }
    // The name the game is kept under: what was typed, without spaces at
    // its ends, once Enter ended it; the offered name, or "player", when
    // the name was skipped.
    std::string name() const;
    Step step() const { return step_; }

private:
    std::string offered_;
    std::string text_;
    Step step_ = Step::kTyping;
};

// The key word of a typed character, as the window hands it over.
constexpr std::uint16_t TypedCharacter(char c) { return static_cast<std::uint8_t>(c); }

}  // namespace cubefall
