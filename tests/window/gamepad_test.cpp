// SPDX-License-Identifier: GPL-2.0-or-later
// The pads' state machine on a clock of the test's own: what every control
// gives, the typematic repeat of a held direction, the quit chord, and what
// unplugging a pad does; and the watch that wakes the window for a pad
// plugged in or pulled out.
#include "hosts/sdl/gamepad.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace cubefall {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::uint16_t kLeft = 0x4B00, kRight = 0x4D00, kUp = 0x4800, kDown = 0x5000, kSpace = 0x3920,
                        kSoundOff = 0x1F73, kEsc = 0x011B;

// A pad on a clock the test moves: what the window would be given, keys
// and pauses only (the presses that end a pause are looked at apart).
class Pad {
public:
    std::vector<std::uint16_t> press(PadInput input, int pad = 0) { return keys(c.input(pad, input, true, now)); }
    std::vector<std::uint16_t> release(PadInput input, int pad = 0) { return keys(c.input(pad, input, false, now)); }
    std::vector<std::uint16_t> stick(int value, int pad = 0) { return keys(c.stick_x(pad, value, now)); }
    std::vector<std::uint16_t> unplug(int pad = 0) { return keys(c.removed(pad, now)); }
    // Moves the clock on to `ms` later, ticking as the window's loop would
    // whenever something is due; every key given on the way.
    std::vector<std::uint16_t> wait(std::int64_t ms) {
        const std::int64_t end = now + ms * kMs;
        std::vector<std::uint16_t> all;
        for (;;) {
            const auto due = c.next_due_ns();
            if (!due || *due > end) break;
            now = std::max(now, *due);
            for (std::uint16_t k : keys(c.tick(now))) all.push_back(k);
        }
        now = end;
        return all;
    }
    int pauses = 0;
    PadControls c;
    std::int64_t now = 1'000 * kMs;

private:
    std::vector<std::uint16_t> keys(const std::vector<PadAction>& actions) {
        std::vector<std::uint16_t> out;
        for (const PadAction& a : actions) {
            if (a.kind == PadAction::kKey) out.push_back(a.word);
            if (a.kind == PadAction::kPause) ++pauses;
        }
        return out;
    }
};

using Keys = std::vector<std::uint16_t>;

TEST(Gamepad, EveryControlGivesItsKey) {
    struct Row {
        PadInput input;
        Keys on_press, on_release;
    };
    const Row rows[] = {
        {PadInput::kDpadLeft, {kLeft}, {}},  {PadInput::kDpadRight, {kRight}, {}},
        {PadInput::kStickLeft, {kLeft}, {}}, {PadInput::kStickRight, {kRight}, {}},
        {PadInput::kDpadUp, {kUp}, {}},      {PadInput::kWest, {kUp}, {}},
        {PadInput::kDpadDown, {kDown}, {}},  {PadInput::kSouth, {kSpace}, {}},
        {PadInput::kBack, {}, {kSoundOff}},  {PadInput::kStart, {}, {}},
    };
    for (const Row& r : rows) {
        Pad pad;
        EXPECT_EQ(pad.press(r.input), r.on_press) << static_cast<int>(r.input);
        pad.wait(100);
        EXPECT_EQ(pad.release(r.input), r.on_release) << static_cast<int>(r.input);
        EXPECT_EQ(pad.pauses, r.input == PadInput::kStart ? 1 : 0) << static_cast<int>(r.input);
        EXPECT_FALSE(pad.c.next_due_ns()) << static_cast<int>(r.input);
    }
}

TEST(Gamepad, EveryPressIsToldFirstSoThatItCanEndAPause) {
    PadControls c;
    const std::vector<PadAction> south = c.input(0, PadInput::kSouth, true, 0);
    ASSERT_EQ(south.size(), 2u);
    EXPECT_EQ(south[0].kind, PadAction::kPress);
    EXPECT_EQ(c.input(0, PadInput::kBack, true, 0), std::vector<PadAction>{{PadAction::kPress}});
    EXPECT_TRUE(c.input(0, PadInput::kSouth, false, 0).empty());
}

TEST(Gamepad, AHeldDirectionRepeatsAtTheTypematicRate) {
    Pad pad;
    EXPECT_EQ(pad.press(PadInput::kDpadLeft), Keys{kLeft});
    EXPECT_EQ(pad.wait(499), Keys{});
    EXPECT_EQ(pad.wait(1), Keys{kLeft});         // the first repeat after half a second
    EXPECT_EQ(pad.wait(1000), Keys(10, kLeft));  // then ten a second
    EXPECT_EQ(pad.release(PadInput::kDpadLeft), Keys{});
    EXPECT_EQ(pad.wait(1000), Keys{});
    EXPECT_FALSE(pad.c.next_due_ns());
}

TEST(Gamepad, TheDirectionPressedLastRepeats) {
    Pad pad;
    pad.press(PadInput::kDpadLeft);
    pad.wait(700);
    EXPECT_EQ(pad.press(PadInput::kDpadRight), Keys{kRight});
    EXPECT_EQ(pad.wait(600), Keys({kRight, kRight}));
    // Letting go of the repeating one stops the repeat, as on the keyboard.
    pad.release(PadInput::kDpadRight);
    EXPECT_EQ(pad.wait(1000), Keys{});
}

TEST(Gamepad, StickHasADeadZoneWithHysteresis) {
    Pad pad;
    EXPECT_EQ(pad.stick(-13000), Keys{});  // below 40%
    EXPECT_EQ(pad.stick(-14000), Keys{kLeft});
    EXPECT_EQ(pad.stick(-10000), Keys{});  // still held above 30%
    EXPECT_EQ(pad.wait(500), Keys{kLeft});
    EXPECT_EQ(pad.stick(-9000), Keys{});  // let go
    EXPECT_EQ(pad.wait(1000), Keys{});
    EXPECT_EQ(pad.stick(-12000), Keys{});  // back between the two: not pushed
    EXPECT_EQ(pad.stick(20000), Keys{kRight});
    EXPECT_EQ(pad.stick(-20000), Keys{kLeft});  // straight across
    EXPECT_EQ(pad.stick(0), Keys{});
    EXPECT_FALSE(pad.c.next_due_ns());
}

TEST(Gamepad, PadsAndInputsHoldingOneDirectionActAsOne) {
    Pad pad;
    EXPECT_EQ(pad.press(PadInput::kDpadLeft, 0), Keys{kLeft});
    EXPECT_EQ(pad.stick(-30000, 0), Keys{});
    EXPECT_EQ(pad.press(PadInput::kDpadLeft, 1), Keys{});
    EXPECT_EQ(pad.release(PadInput::kDpadLeft, 0), Keys{});
    EXPECT_EQ(pad.stick(0, 0), Keys{});
    EXPECT_EQ(pad.wait(500), Keys{kLeft});  // the second pad still holds it
    pad.release(PadInput::kDpadLeft, 1);
    EXPECT_EQ(pad.wait(500), Keys{});
}

TEST(Gamepad, BackAndStartHeldASecondQuit) {
    Pad pad;
    pad.press(PadInput::kBack);
    pad.press(PadInput::kStart);
    EXPECT_EQ(pad.wait(999), Keys{});
    EXPECT_EQ(pad.wait(1), Keys{kEsc});
    EXPECT_EQ(pad.wait(2000), Keys{});  // once
    // Letting go neither silences nor pauses.
    EXPECT_EQ(pad.release(PadInput::kStart), Keys{});
    EXPECT_EQ(pad.release(PadInput::kBack), Keys{});
    EXPECT_EQ(pad.pauses, 0);
}

TEST(Gamepad, AChordLetGoSoonerGivesNothing) {
    for (const bool start_first : {false, true}) {
        Pad pad;
        pad.press(start_first ? PadInput::kStart : PadInput::kBack);
        pad.wait(300);
        pad.press(start_first ? PadInput::kBack : PadInput::kStart);
        EXPECT_EQ(pad.wait(900), Keys{});
        EXPECT_EQ(pad.release(PadInput::kBack), Keys{});
        EXPECT_EQ(pad.wait(2000), Keys{});
        EXPECT_EQ(pad.release(PadInput::kStart), Keys{});
        EXPECT_EQ(pad.pauses, 0);
        // And each works alone again afterwards.
        pad.press(PadInput::kBack);
        EXPECT_EQ(pad.release(PadInput::kBack), Keys{kSoundOff});
        pad.press(PadInput::kStart);
        pad.wait(2000);
        pad.release(PadInput::kStart);
        EXPECT_EQ(pad.pauses, 1);
    }
}

TEST(Gamepad, UnpluggingLetsGoOfEverythingQuietly) {
    Pad pad;
    pad.press(PadInput::kDpadRight, 3);
    pad.press(PadInput::kBack, 3);
    pad.press(PadInput::kStart, 3);
    pad.wait(600);
    EXPECT_EQ(pad.unplug(3), Keys{});   // no sound off, no pause
    EXPECT_EQ(pad.wait(2000), Keys{});  // no repeat, no quit
    EXPECT_EQ(pad.pauses, 0);
    EXPECT_FALSE(pad.c.next_due_ns());
    // Another pad's held direction goes on.
    pad.press(PadInput::kDpadLeft, 1);
    pad.stick(-30000, 2);
    pad.unplug(2);
    EXPECT_EQ(pad.wait(500), Keys{kLeft});
}

TEST(Gamepad, WhatEndedAPauseGivesNothingMore) {
    Pad pad;
    pad.press(PadInput::kDpadLeft);
    pad.press(PadInput::kStart);
    pad.c.spoil_held();  // the window ended its pause with this press
    EXPECT_EQ(pad.wait(1000), Keys{});
    EXPECT_EQ(pad.release(PadInput::kStart), Keys{});
    EXPECT_EQ(pad.pauses, 0);
    pad.release(PadInput::kDpadLeft);
    EXPECT_EQ(pad.press(PadInput::kDpadLeft), Keys{kLeft});
}

// Whether a window waiting on the watch would wake now.
bool Wakes(const DeviceWatch& watch) {
    std::vector<pollfd> fds;
    for (const int fd : watch.fds()) fds.push_back({fd, POLLIN, 0});
    return ::poll(fds.data(), fds.size(), 0) > 0;
}

// A device's node made or removed wakes the window until the watch has
// taken it, and only then: a window that did not take it would spin.
TEST(DeviceWatch, ANodeMadeOrRemovedWakesTheWindowUntilTaken) {
    char folder[] = "/tmp/cubefall-devices-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string node = std::string(folder) + "/event7";
    {
        DeviceWatch watch(folder);
        ASSERT_FALSE(watch.fds().empty());
        EXPECT_FALSE(Wakes(watch));
        EXPECT_FALSE(watch.take());
        for (const bool plugged : {true, false}) {
            SCOPED_TRACE(plugged ? "made" : "removed");
            if (plugged)
                ::close(::open(node.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
            else
                ::unlink(node.c_str());
            EXPECT_TRUE(Wakes(watch));
            EXPECT_TRUE(watch.take());
            EXPECT_FALSE(Wakes(watch));
            EXPECT_FALSE(watch.take());
        }
    }
    ::rmdir(folder);
}

}  // namespace
}  // namespace cubefall
