// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop icon's files show exactly the painted icon: the SVG picture
// pixel for pixel, the PNG sizes as the painted pixels' shares.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "screen/platform/palette.h"
#include "tools/icon/icon_files.h"
#include "tools/icon/icon_picture.h"

namespace cubefall {
namespace {

bool operator==(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

TEST(IconFiles, TheSvgPaintsEveryPixelOnceInItsColour) {
    const std::optional<Framebuffer> icon = PaintIcon();
    ASSERT_TRUE(icon);
    const std::string svg = IconSvg(*icon);
    ASSERT_NE(svg.find("viewBox=\"0 0 96 96\""), std::string::npos) << svg.substr(0, 200);

    std::vector<int> times(kIconSize * kIconSize, 0);
    std::vector<Rgb> painted(kIconSize * kIconSize);
    const std::regex group("<g fill=\"#([0-9a-f]{6})\">(.*?)</g>");
    const std::regex rect("<rect x=\"(\\d+)\" y=\"(\\d+)\" width=\"(\\d+)\" height=\"(\\d+)\"/>");
    for (std::sregex_iterator g(svg.begin(), svg.end(), group), end; g != end; ++g) {
        const unsigned long fill = std::stoul((*g)[1].str(), nullptr, 16);
        const Rgb colour{static_cast<std::uint8_t>(fill >> 16), static_cast<std::uint8_t>(fill >> 8),
                         static_cast<std::uint8_t>(fill)};
        const std::string rects = (*g)[2].str();
        for (std::sregex_iterator r(rects.begin(), rects.end(), rect); r != end; ++r) {
            const int x0 = std::stoi((*r)[1]), y0 = std::stoi((*r)[2]), w = std::stoi((*r)[3]), h = std::stoi((*r)[4]);
            ASSERT_LE(x0 + w, kIconSize);
            ASSERT_LE(y0 + h, kIconSize);
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) {
                    ++times[y * kIconSize + x];
                    painted[y * kIconSize + x] = colour;
                }
        }
    }
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x) {
            ASSERT_EQ(times[y * kIconSize + x], 1) << "pixel " << x << "," << y;
            ASSERT_TRUE(painted[y * kIconSize + x] == kPalette[icon->at(x, y)]) << "pixel " << x << "," << y;
        }
}

// A 2 x 2 chequer of white and black: each size's pixels take the colours
// in the share they cover them.
TEST(IconFiles, ScaledPixelsAreTheSharesTheyCover) {
    Framebuffer chequer(2, 2);
    chequer.set(0, 0, 15);
    chequer.set(1, 1, 15);
    const Rgb white{255, 255, 255}, black{0, 0, 0}, grey{128, 128, 128};
    struct Case {
        int size;
        std::vector<Rgb> pixels;
    };
    const Case cases[] = {
        {1, {grey}},
        {2, {white, black, black, white}},
        // The middle row and column straddle the edge: half of each colour,
        // the centre a quarter of each of the four.
        {3, {white, grey, black, grey, grey, grey, black, grey, white}},
        {4,
         {white, white, black, black, white, white, black, black, black, black, white, white, black, black, white,
          white}},
    };
    for (const Case& c : cases) {
        const std::vector<Rgb> scaled = ScaleIcon(chequer, c.size);
        ASSERT_EQ(scaled.size(), c.pixels.size()) << "size " << c.size;
        for (std::size_t i = 0; i < scaled.size(); ++i)
            EXPECT_TRUE(scaled[i] == c.pixels[i]) << "size " << c.size << " pixel " << i << ": " << int{scaled[i].r};
    }
    // Three pixels to two: the bottom right pixel covers a quarter of one
    // white pixel, half of two more and the whole black corner, 1.25 white
    // in 2.25, 142 of 255.
    Framebuffer three(3, 3);
    three.clear(15);
    three.set(2, 2, 0);
    const std::vector<Rgb> two = ScaleIcon(three, 2);
    EXPECT_TRUE(two[0] == white) << int{two[0].r};
    EXPECT_TRUE(two[3] == (Rgb{142, 142, 142})) << int{two[3].r};
}

}  // namespace
}  // namespace cubefall
