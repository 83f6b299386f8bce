// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/name_entry.h"

#include <utility>

#include "hosts/sdl/best_games.h"

namespace cubefall {

namespace {

// Edits one line of text from key words until Enter or Esc ends it, after which feed changes
// nothing more. Spaces at the ends stay in text_ while typing and are cut only when Enter tests
// the text and when name() returns it.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

NameEntry::NameEntry(std::string offered) : offered_(std::move(offered)) {
    // An offered name that IsName rejects counts as none, so the field starts empty and a skip
    // gives kDefaultName.
    if (!IsName(offered_)) offered_.clear();
    text_ = offered_;
}

NameEntry::Step NameEntry::feed(std::uint16_t word) {
    if (step_ != Step::kTyping) return step_;
    const unsigned character = word & 0xFF;
    const unsigned scan = word >> 8;
    // The zero scan code marks text: 0x0041 types "A", while a word with a scan code can only edit
    // or end.
    if (scan == 0) {
        if (character >= 0x20 && character <= 0x7E && text_.size() < kNameMaxChars)
            text_ += static_cast<char>(character);
    } else if (character == 0x08) {
        if (!text_.empty()) text_.pop_back();
    } else if (character == '\r') {
        if (!Trimmed(text_).empty()) step_ = Step::kDone;
    } else if (character == 0x1B) {
        step_ = Step::kSkipped;
    }
    return step_;
}

std::string NameEntry::name() const {
    if (step_ == Step::kDone) return Trimmed(text_);
    return offered_.empty() ? kDefaultName : offered_;
}

}  // namespace cubefall
