// SPDX-License-Identifier: GPL-2.0-or-later
// A request to quit (the window closed, SIGINT, SIGTERM) reaches the game as
// Esc, even past a full keyboard buffer and during the wait for the last key;
// a recording's keys reach it at the times they were recorded at.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hosts/sdl/sdl_host.h"

namespace cubefall {
namespace {

TEST(SdlHostQuit, EndsTheWaitForTheLastKey) {
    SdlHost host;  // never shown: the keyboard side needs no display
    KeyBuffer buffer;
    std::thread closer([&] { host.request_quit(); });
    host.wait_for_key(buffer);
    closer.join();
    EXPECT_EQ(buffer.pop(), SdlHost::kQuitKey);
    EXPECT_TRUE(buffer.empty());
}

TEST(SdlHostQuit, WaitsForRoomInAFullBuffer) {
    SdlHost host;
    KeyBuffer buffer;
    for (int i = 0; i < KeyBuffer::kCapacity; ++i) ASSERT_TRUE(buffer.push(0x3920));
    host.request_quit();
    host.pump_keys(buffer);
    EXPECT_EQ(buffer.size(), KeyBuffer::kCapacity);  // nothing lost, nothing in yet

    // Keys enter at the first read of an instant of the game's clock only.
    buffer.pop();
    host.delay(1);
    host.pump_keys(buffer);
    ASSERT_EQ(buffer.size(), KeyBuffer::kCapacity);
    for (int i = 0; i < KeyBuffer::kCapacity - 1; ++i) EXPECT_EQ(buffer.pop(), 0x3920);
    EXPECT_EQ(buffer.pop(), SdlHost::kQuitKey);

    host.delay(1);
    host.pump_keys(buffer);  // one request, one Esc
    EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace cubefall
