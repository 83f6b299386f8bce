// SPDX-License-Identifier: GPL-2.0-or-later
// The snap to a whole enlargement after a resize: which sizes are near
// enough, and that a gesture snaps once, after the player has let go.
#include <gtest/gtest.h>

#include <optional>

#include "hosts/sdl/window_snap.h"

namespace cubefall {
namespace {

constexpr Size kPicture{640, 480};
constexpr Size kRoom{1904, 1000};  // 1080p less a panel and a frame

TEST(WindowSnap, NearAWholeEnlargement) {
    struct Case {
        const char* what;
        Size size;
        std::optional<Size> to;
    } cases[] = {
        {"just over twice", {1290, 965}, Size{1280, 960}},
        {"just under twice", {1250, 940}, Size{1280, 960}},
        {"near once", {655, 490}, Size{640, 480}},
        {"three per cent over on both sides", {1318, 988}, Size{1280, 960}},
        {"too far over across", {1320, 960}, std::nullopt},
        {"too far over down", {1280, 990}, std::nullopt},
        {"already whole", {1280, 960}, std::nullopt},
        {"between two enlargements", {1500, 1000}, std::nullopt},
        {"near three times, which does not fit", {1900, 1430}, std::nullopt},
        {"not a window", {0, 0}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapSize(c.size, kPicture, kRoom), c.to) << c.what;
}

TEST(WindowSnap, OncePerGestureAfterTheLastResize) {
    constexpr std::int64_t ms = 1'000'000;
    SnapTimer timer;
    EXPECT_FALSE(timer.due_ns());
    // A drag: resizes 50 ms apart; over 300 ms after the last.
    for (std::int64_t t = 0; t <= 200 * ms; t += 50 * ms) {
        timer.resized({1200 + static_cast<int>(t / ms), 900}, t);
        EXPECT_FALSE(timer.take(t + 250 * ms));
    }
    EXPECT_EQ(timer.due_ns(), 500 * ms);
    EXPECT_FALSE(timer.take(499 * ms));
    EXPECT_TRUE(timer.take(500 * ms));
    EXPECT_FALSE(timer.take(900 * ms));  // once
    // The window's answer to the snap starts no gesture; the player's next
    // resize does, even to a size asked for before.
    timer.asked({1280, 960}, 500 * ms);
    timer.resized({1280, 960}, 900 * ms);
    EXPECT_FALSE(timer.due_ns());
    timer.resized({1280, 960}, 1000 * ms);
    EXPECT_EQ(timer.due_ns(), 1300 * ms);
    EXPECT_TRUE(timer.take(1300 * ms));
    // A window manager that answers with a size of its own: no snap again.
    timer.asked({1280, 960}, 1300 * ms);
    timer.resized({1270, 950}, 1350 * ms);
    EXPECT_FALSE(timer.due_ns());
    // Long after, another size is the player's.
    timer.asked({1280, 960}, 2000 * ms);
    timer.resized({1270, 950}, 2400 * ms);
    EXPECT_EQ(timer.due_ns(), 2700 * ms);
}

}  // namespace
}  // namespace cubefall
