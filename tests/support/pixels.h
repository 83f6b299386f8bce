// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Checking pictures pixel by pixel: every pixel of a rectangle against what
// it should be, naming the first few that are not; the pixels the 8x8 font
// lights for a text; the game's random generator worked out on its own terms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace cubefall::testing {

// Every pixel of [x1, x2] x [y1, y2] is `want(x, y)` as `have(x, y)` reads
// it; the first five that are not are reported with both values.
template <class Have, class Want>
void ExpectPixels(int x1, int y1, int x2, int y2, Have have, Want want) {
    int wrong = 0;
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) {
            const int is = have(x, y), should = want(x, y);
            if (is != should && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << is << ", want " << should;
        }
    EXPECT_EQ(wrong, 0) << "pixels differ";
}

// Whether `text` in the 8x8 font, its top-left corner at (x0, y0) and each
// font pixel a size x size square, lights the pixel x, y.
bool TextPixel(int x, int y, int x0, int y0, std::string_view text, int size = 1);

// The pinned generator: the state after one draw from `state`, and the number
// that draw gives.
constexpr std::uint32_t NextRandomState(std::uint32_t state) {
    return static_cast<std::uint32_t>((state * 1103515245ull + 12345ull) % 4294967296ull);
}
constexpr int RandomValue(std::uint32_t state) { return static_cast<int>((state / 65536) % 32768); }

struct ReferenceGenerator {
    std::uint32_t state;
    int next() {
        state = NextRandomState(state);
        return RandomValue(state);
    }
};

}  // namespace cubefall::testing
