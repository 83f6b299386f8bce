// SPDX-License-Identifier: GPL-2.0-or-later
// The window's size and place: the largest whole enlargement that fits the
// desktop with the window's frame, and a remembered window brought back onto
// the desktop as it is now.
#include <gtest/gtest.h>

#include <vector>

#include "hosts/sdl/window_fit.h"

namespace cubefall {
namespace {

constexpr FrameExtents kNoFrame{};
constexpr FrameExtents kOpenbox{20, 1, 5, 1};

TEST(WindowFit, LargestWholeEnlargementThatFits) {
    struct Case {
        int pw, ph;
        Rect usable;
        FrameExtents frame;
        int scale;
    } cases[] = {
        {640, 480, {0, 0, 1920, 1080}, kNoFrame, 2},  // a bare X server
        {640, 480, {0, 0, 1920, 1048}, kOpenbox, 2},  // a 32-pixel panel: 1280x960
        {640, 480, {0, 0, 1920, 1048}, kTypicalFrame, 2},
        {640, 480, {0, 0, 1024, 768}, kNoFrame, 1},
        {640, 480, {0, 0, 1280, 1024}, kNoFrame, 2},
        {640, 480, {0, 0, 1282, 985}, kOpenbox, 2},
        {640, 480, {0, 0, 1282, 984}, kOpenbox, 1},  // 960 + 25 misses by one
        {640, 480, {0, 0, 1281, 985}, kOpenbox, 1},  // the sides count too
        {640, 480, {0, 0, 3840, 2112}, kTypicalFrame, 4},
        {640, 480, {0, 0, 800, 400}, kOpenbox, 1},    // never below the picture's size
        {640, 350, {0, 0, 1920, 1048}, kOpenbox, 2},  // 1280 wide is the limit, not 700 high
        {640, 350, {0, 0, 2560, 1440}, kOpenbox, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitScale(c.pw, c.ph, c.usable, c.frame), c.scale)
            << c.pw << "x" << c.ph << " on " << c.usable.w << "x" << c.usable.h << " with a frame of " << c.frame.top
            << "," << c.frame.left << "," << c.frame.bottom << "," << c.frame.right;
}

// The first window: twice the picture or more where that fits, else as
// large as fits at its shape rather than its own small size.
TEST(WindowFit, FirstWindowSize) {
    struct Case {
        const char* what;
        Rect usable;
        FrameExtents frame;
        Size size;
    } cases[] = {
        {"1080p with a panel", {0, 32, 1920, 1048}, kTypicalFrame, {1280, 960}},
        {"1080p, 2.08 times would fit: the whole 2", {0, 0, 1920, 1080}, kNoFrame, {1280, 960}},
        {"a laptop with a panel: 1.43 times", {0, 32, 1366, 736}, kTypicalFrame, {916, 687}},
        {"a laptop, no frame", {0, 0, 1366, 768}, kNoFrame, {1024, 768}},
        {"wide and low: the height sets it", {0, 0, 2000, 700}, kNoFrame, {932, 699}},
        {"narrow and tall: the width sets it", {0, 0, 1000, 2000}, kNoFrame, {1000, 750}},
        {"4K: four times", {0, 0, 3840, 2112}, kTypicalFrame, {2560, 1920}},
        {"smaller than the picture: the picture", {0, 0, 600, 400}, kOpenbox, {640, 480}},
    };
    for (const Case& c : cases) EXPECT_EQ(FitSize(640, 480, c.usable, c.frame), c.size) << c.what;
}

TEST(WindowFit, DefaultIsCentredInTheUsableArea) {
    // A panel on top: the window, frame and all, in the middle of the rest.
    const std::vector<Display> desktop{{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}}};
    EXPECT_EQ(DefaultPlace(640, 480, desktop, kOpenbox), (WindowPlace{319, 32 + 31, 1280, 960, false}));
    // Larger than the usable area: its corner at the area's, title bar reachable.
    const std::vector<Display> small{{{0, 0, 600, 400}, {0, 24, 600, 376}}};
    EXPECT_EQ(DefaultPlace(640, 480, small, kOpenbox), (WindowPlace{0, 24, 640, 480, false}));
    // No display known: the picture's size.
    EXPECT_EQ(DefaultPlace(640, 480, {}, kOpenbox).width, 640);
}

TEST(WindowFit, RememberedWindowOnTodaysDesktop) {
    const Display left{{0, 0, 1920, 1080}, {0, 0, 1920, 1048}};
    const Display right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}};
    const std::vector<Display> two{left, right};
    struct Case {
        const char* what;
        std::vector<Display> desktop;
        WindowPlace remembered, expected;
    } cases[] = {
        {"kept as it was", two, {100, 50, 900, 700, false}, {100, 50, 900, 700, false}},
        {"fullscreen kept with the window under it", two, {100, 50, 900, 700, true}, {100, 50, 900, 700, true}},
        {"smaller than the picture: the picture's size", two, {100, 50, 300, 200, false}, {100, 50, 640, 480, false}},
        {"larger than the usable area: what it takes", {left}, {0, 0, 5000, 5000, false}, {0, 0, 1918, 1023, false}},
        {"on the second display, clamped to that one",
         two,
         {2000, 10, 1600, 1200, false},
         {2000, 10, 1278, 999, false}},
        {"off every display: centred on the first",
         two,
         {5000, 5000, 800, 600, false},
         {(1920 - 802) / 2, (1048 - 625) / 2, 800, 600, false}},
        {"only a sliver shows: centred",
         {left},
         {1900, 100, 800, 600, false},
         {(1920 - 802) / 2, (1048 - 625) / 2, 800, 600, false}},
        {"mostly off but graspable: kept", {left}, {-700, 900, 800, 600, false}, {-700, 900, 800, 600, false}},
        {"the display it was on is gone",
         {left},
         {2000, 10, 800, 600, false},
         {(1920 - 802) / 2, (1048 - 625) / 2, 800, 600, false}},
        {"no display known: as it was, not below the picture", {}, {7, 8, 100, 900, false}, {7, 8, 640, 900, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceRemembered(640, 480, c.desktop, kOpenbox, c.remembered), c.expected) << c.what;
}

}  // namespace
}  // namespace cubefall
