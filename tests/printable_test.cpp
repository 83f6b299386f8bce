// SPDX-License-Identifier: GPL-2.0-or-later
// Text from outside, quoted in a message, never reaches a terminal as its
// commands.
#include <gtest/gtest.h>

#include <string>

#include "screen/platform/printable.h"

namespace {

TEST(Printable, ShowsControlsAndStrayBytesEscapedAndKeepsLetters) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"screen vga", "screen vga"},
        {"\x1b[2J\x1b[31mred\x1b]0;title\a", "\\x1b[2J\\x1b[31mred\\x1b]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"tab\there\r\n\x7f", "tab\\x09here\\x0d\\x0a\\x7f"},
        {"caf\xc3\xa9"
         " \xe6\x97\xa5 \xf0\x9f\x8e\xb2",
         "caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb2"},  // é, 日, a die
        {"caf\xe9", "caf\\xe9"},                        // Latin-1
        {"\xef\xbb\xbfscreen", "\xef\xbb\xbfscreen"},   // a byte-order mark is a character, shown as one
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // the one-character CSI
        {"\xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80",
         "\\xc0\\xaf \\xed\\xa0\\x80 \\xf4\\x90\\x80\\x80"},  // overlong, surrogate, too high
        {"\xe2\x80\xae"
         "evil",
         "\\u202e"
         "evil"},                            // right-to-left override
        {"cut \xe6\x97", "cut \\xe6\\x97"},  // a sequence cut short
    };
    for (const auto& c : cases) EXPECT_EQ(cubefall::Printable(c.in), c.out) << c.out;
}

}  // namespace
