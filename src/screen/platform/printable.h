// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Text from outside (a line of a recording from another player, a file's
// name, a folder from the environment) quoted in a message, made safe to
// print: a terminal must never take part of a message for its own commands.
#include <string>
#include <string_view>

namespace cubefall {

// `text` with every control character (0x00-0x1F, 0x7F, and U+0080-U+009F
// written in UTF-8) and every byte that is not part of well-formed UTF-8
// shown as \xHH, one escape a byte, and the invisible marks that turn the
// direction of text (U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as
// \u200e and so on. Everything else, other languages' letters included, is
// kept as it is.
std::string Printable(std::string_view text);

}  // namespace cubefall
