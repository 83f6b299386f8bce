// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "screen/platform/font8x8.h"

namespace cubefall {
namespace {

// Checks the 8 x 8 font through glyph_for alone, reading each glyph as eight row bytes. The tests
// look at whole glyphs for blankness and equality, and at single pixels for the shape of the box
// and the margins around letters and digits. They share no state, so they can run in any order.
constexpr int kFirstPrintable = 0x20;
constexpr int kLastPrintable = 0x7E;

bool is_blank(const Glyph& g) {
    return std::all_of(g.begin(), g.end(), [](std::uint8_t row) { return row == 0; });
}

// The top bit is the leftmost pixel: x = 0 tests 0x80 and x = 7 tests 0x01. Both coordinates must
// lie in 0 to 7.
bool pixel(const Glyph& g, int x, int y) { return (g[y] & (0x80 >> x)) != 0; }

TEST(Font8x8, SpaceIsBlankAndEveryOtherPrintableCharacterIsDrawn) {
    EXPECT_TRUE(is_blank(glyph_for(' ')));
    for (int c = kFirstPrintable + 1; c <= kLastPrintable; ++c) {
        EXPECT_FALSE(is_blank(glyph_for(static_cast<unsigned char>(c))))
            << "character '" << static_cast<char>(c) << "'";
    }
}

TEST(Font8x8, PrintableGlyphsAndTheBoxAreAllDistinct) {
    std::vector<std::pair<Glyph, int>> seen;
    for (int c = kFirstPrintable; c <= kLastPrintable; ++c) {
        seen.emplace_back(glyph_for(static_cast<unsigned char>(c)), c);
    }
    // One entry stands for all the characters drawn as the box; adding a second of them would make
    // an equal pair and fail.
    seen.emplace_back(glyph_for(0x00), 0x00);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        for (std::size_t j = i + 1; j < seen.size(); ++j) {
            EXPECT_NE(seen[i].first, seen[j].first)
                << "characters 0x" << std::hex << seen[i].second << " and 0x" << seen[j].second;
        }
    }
}

TEST(Font8x8, NonPrintableCharactersAllGiveTheSameHollowBox) {
    const Glyph& box = glyph_for(0x00);

    // The set pixels form exactly the outline of their bounding rectangle.
    int left = 8, right = -1, top = 8, bottom = -1;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (!pixel(box, x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A blank glyph leaves right - left at -1 - 8 = -9 and stops here. A difference of 2 means
    // three pixels across, the least that leaves a hollow inside the outline.
    ASSERT_GE(right - left, 2);
    ASSERT_GE(bottom - top, 2);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            bool inside = x >= left && x <= right && y >= top && y <= bottom;
            bool edge = inside && (x == left || x == right || y == top || y == bottom);
            EXPECT_EQ(pixel(box, x, y), edge) << "pixel " << x << "," << y;
        }
    }

    // 0x1F and 0x7F are the direct neighbours of the printable range.
    for (int c : {0x01, 0x09, 0x0A, 0x1B, 0x1F, 0x7F, 0x80, 0xA0, 0xFF}) {
        EXPECT_EQ(glyph_for(static_cast<unsigned char>(c)), box) << "character 0x" << std::hex << c;
    }
}

TEST(Font8x8, LettersAndDigitsLeaveSpacingToTheRightAndBelow) {
    const std::string descenders = "gjpqy";
    for (int c = kFirstPrintable; c <= kLastPrintable; ++c) {
        if (!std::isalnum(c)) continue;
        const Glyph& g = glyph_for(static_cast<unsigned char>(c));
        for (int y = 0; y < 8; ++y) {
            EXPECT_FALSE(pixel(g, 7, y)) << "character '" << static_cast<char>(c) << "'";
        }
        // Descenders may use the bottom row, but column 7 must stay clear for them too.
        if (descenders.find(static_cast<char>(c)) == std::string::npos) {
            EXPECT_EQ(g[7], 0) << "character '" << static_cast<char>(c) << "'";
        }
    }
}

}  // namespace
}  // namespace cubefall
