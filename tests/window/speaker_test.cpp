// SPDX-License-Identifier: GPL-2.0-or-later
// The speaker's stream: tones last as long as the game let them sound, start
// and stop without clicks, and stay close behind the game's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "hosts/sdl/audio_output.h"
#include "hosts/sdl/deadline_sleep.h"
#include "hosts/sdl/speaker.h"

namespace cubefall {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A run of samples at or above half the tone's amplitude.
struct Tone {
    double start_ms;
    double length_ms;
    double hz;
};

std::vector<Tone> TonesIn(const std::vector<std::int16_t>& s, int rate, int amplitude) {
    std::vector<Tone> tones;
    std::size_t i = 0;
    while (i < s.size()) {
        if (std::abs(s[i]) < amplitude / 2) {
            ++i;
            continue;
        }
        std::size_t j = i;
        int flips = 0;
        while (j < s.size() && std::abs(s[j]) >= amplitude / 2) {
            if (j > i && (s[j] > 0) != (s[j - 1] > 0)) ++flips;
            ++j;
        }
        const double length = static_cast<double>(j - i) * 1000.0 / rate;
        tones.push_back({static_cast<double>(i) * 1000.0 / rate, length, flips / 2.0 / (length / 1000.0)});
        i = j;
    }
    return tones;
}

// An audio device that asks for blocks of varying size, each a little
// earlier or later than the stream's pace, and whose own clock runs
// `speed` times as fast as the game's.
class Device {
public:
    explicit Device(Speaker& to, double device_speed = 1.0) : speaker(to), speed(device_speed) {}

    Speaker& speaker;
    const double speed;
    std::vector<std::int16_t> samples;
    const std::int64_t start_ns = 1'000 * kMs;

    // Asks for samples until the stream covers the game's clock up to `until_ns`.
    void play_until(std::int64_t until_ns) {
        static const int kBlocks[] = {480, 256, 1024, 480, 333, 480};
        static const int kJitterMs[] = {0, 3, -2, 4, -4, 1};
        const int rate = speaker.options().rate;
        for (;; ++blocks) {
            const std::int64_t now =
                start_ns + static_cast<std::int64_t>(static_cast<double>(samples.size()) * 1e9 / rate / speed) +
                kJitterMs[blocks % 6] * kMs;
            if (now > until_ns) return;
            const int n = kBlocks[blocks % 6];
            const std::size_t at = samples.size();
            samples.resize(at + n);
            speaker.render(samples.data() + at, n, now);
        }
    }

private:
    std::size_t blocks = 0;
};

TEST(Speaker, TonesLastWhatTheGameAskedForWhateverTheDeviceDoes) {
    // A landing beep, a longer one and the fanfare, on a device that keeps
    // the game's pace, on ones that run 2 % slow or fast (as a sound card's
    // own crystal may, much less so), and on one that falls far behind (the
    // disk driver on a busy machine).
    struct Pace {
        double speed;
        double latest_ms;  // how late a tone may be heard
    };
    for (const Pace pace : {Pace{1.0, 70}, Pace{0.98, 70}, Pace{1.02, 70}, Pace{0.7, 400}}) {
        const double speed = pace.speed;
        Speaker speaker;
        Device device(speaker, speed);
        struct Ask {
            std::int64_t at_ms, ms;
            unsigned hz;
        };
        const Ask asks[] = {{200, 50, 2000},   {1500, 100, 2000}, {3000, 100, 2000}, {3150, 100, 1000},
                            {3300, 100, 5000}, {3450, 100, 2000}, {9000, 50, 2000}};
        for (const Ask& a : asks) {
            device.play_until(device.start_ns + a.at_ms * kMs);
            speaker.set(device.start_ns + a.at_ms * kMs, a.hz);
            device.play_until(device.start_ns + (a.at_ms + a.ms) * kMs);
            speaker.set(device.start_ns + (a.at_ms + a.ms) * kMs, 0);
        }
        device.play_until(device.start_ns + 10'000 * kMs);

        const auto tones = TonesIn(device.samples, speaker.options().rate, speaker.options().amplitude);
        ASSERT_EQ(tones.size(), std::size(asks)) << "speed " << speed;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << ", tone " << i);
            EXPECT_NEAR(tones[i].length_ms, static_cast<double>(asks[i].ms), 0.1);
            EXPECT_NEAR(tones[i].hz, asks[i].hz, asks[i].hz * 0.02);
            // Heard a short, steady time after it was asked for.
            const double late = tones[i].start_ms / speed - static_cast<double>(asks[i].at_ms);
            EXPECT_GT(late, 0);
            EXPECT_LT(late, pace.latest_ms);
            if (i > 0 && asks[i].at_ms - asks[i - 1].at_ms == 150) {  // the fanfare's 50 ms gaps
                EXPECT_NEAR(tones[i].start_ms - tones[i - 1].start_ms - tones[i - 1].length_ms, 50, 0.1);
            }
        }
    }
}

TEST(Speaker, ASwitchThatComesTooLateStillLastsAsAsked) {
    // The game's thread woke 120 ms late, long after the stream had played
    // the moment a tone was due (its latency is 40 ms): the tone starts
    // late, lasts its 100 ms, and the fanfare's gaps after it stay 50 ms.
    Speaker speaker;
    Device device(speaker);
    const auto at = [&](std::int64_t ms) {
        return device.start_ns + ms * kMs;
    };
    device.play_until(at(1120));
    speaker.set(at(1000), 2000);
    device.play_until(at(1100));
    speaker.set(at(1100), 0);
    device.play_until(at(1150));
    speaker.set(at(1150), 1000);
    device.play_until(at(1250));
    speaker.set(at(1250), 0);
    device.play_until(at(2000));
    const auto tones = TonesIn(device.samples, speaker.options().rate, speaker.options().amplitude);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_GT(tones[0].start_ms, 1000 + 80);
    EXPECT_NEAR(tones[0].length_ms, 100, 0.1);
    EXPECT_NEAR(tones[1].start_ms - tones[0].start_ms - tones[0].length_ms, 50, 0.1);
    EXPECT_NEAR(tones[1].length_ms, 100, 0.1);
}

TEST(Speaker, AToneCutByAStoppedDeviceComesBackAtOnceWithItsLengthKept) {
    // The player pauses 40 ms into a 100 ms tone: the hold waits until the
    // stream has faded out, stops the device for 300 ms (no samples asked),
    // then starts it again with the rest of the tone.
    Speaker speaker;
    const int block = 480;  // 10 ms
    std::vector<std::int16_t> out;
    std::int64_t now = 1'000 * kMs;
    const auto play = [&](std::int64_t until) {
        for (; now < until; now += 10 * kMs) {
            out.resize(out.size() + block);
            speaker.render(out.data() + out.size() - block, block, now);
        }
    };
    play(1'100 * kMs);
    speaker.set(1'100 * kMs, 2000);
    play(1'140 * kMs);
    const std::int64_t hold = 1'140 * kMs;
    speaker.set(hold, 0);
    EXPECT_FALSE(speaker.silent_through(hold)) << "the tone's end is not played yet";
    int blocks = 0;
    while (!speaker.silent_through(hold) && blocks < 100) {
        play(now + 10 * kMs);
        ++blocks;
    }
    EXPECT_LE(blocks, 6) << "the latency and the fade, in 10 ms blocks";
    const std::size_t stopped_at = out.size();
    now += 300 * kMs;  // the device stands still
    speaker.restart();
    speaker.set(now, 2000);
    const std::int64_t end = now + 60 * kMs;
    play(end);
    speaker.set(end, 0);
    play(end + 200 * kMs);

    const auto tones = TonesIn(out, speaker.options().rate, speaker.options().amplitude);
    ASSERT_EQ(tones.size(), 2u);
    EXPECT_LT(tones[0].start_ms + tones[0].length_ms, static_cast<double>(stopped_at) * 1000 / 48000)
        << "the device was stopped in a silence";
    EXPECT_NEAR(tones[0].length_ms + tones[1].length_ms, 100, 0.1);
    const double back_after = tones[1].start_ms - static_cast<double>(stopped_at) * 1000 / 48000;
    EXPECT_LT(back_after, 55) << "the rest of the tone comes after the latency, not after the stall too";
}

TEST(Speaker, StartsAndStopsWithoutClicks) {
    // Tones that stop at every point of the wave's period: the level never
    // jumps further than the square wave's own edges, and its size never
    // jumps at all: it fades in and out.
    Speaker speaker;
    Device device(speaker);
    const int amplitude = speaker.options().amplitude;
    for (int i = 0; i < 12; ++i) {
        const std::int64_t on = device.start_ns + (100 + 200 * i) * kMs;
        device.play_until(on);
        speaker.set(on, 2000);
        device.play_until(on + 20 * kMs + i * 41'667);
        speaker.set(on + 20 * kMs + i * 41'667, 0);
    }
    device.play_until(device.start_ns + 3'000 * kMs);

    const double fade_step = amplitude * 1e9 / static_cast<double>(speaker.options().ramp_ns * speaker.options().rate);
    const auto& s = device.samples;
    for (std::size_t i = 1; i < s.size(); ++i) {
        ASSERT_LE(std::abs(s[i] - s[i - 1]), 2 * amplitude + 1) << "at sample " << i;
        ASSERT_LE(std::abs(std::abs(s[i]) - std::abs(s[i - 1])), fade_step + 1) << "at sample " << i;
    }
    EXPECT_EQ(TonesIn(s, speaker.options().rate, amplitude).size(), 12u);
}

TEST(Speaker, IsSilentUntilATone) {
    Speaker speaker;
    Device device(speaker);
    device.play_until(device.start_ns + 500 * kMs);
    for (const std::int16_t v : device.samples) ASSERT_EQ(v, 0);
}

// The volume scales the tone by the square of its level, off is silence,
// and a change is heard in the tone already sounding.
TEST(Speaker, TheVolumeScalesTheTone) {
    for (const auto& [volume, peak] : {std::pair{10, 4096}, std::pair{5, 1024}, std::pair{1, 41}, std::pair{0, 0}}) {
        SCOPED_TRACE(volume);
        Speaker speaker;
        speaker.set_volume(volume);
        Device device(speaker);
        speaker.set(device.start_ns + 10 * kMs, 1000);
        device.play_until(device.start_ns + 300 * kMs);
        int loudest = 0;
        for (const std::int16_t v : device.samples) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
        EXPECT_EQ(loudest, peak);
    }
}

// Whether the device asks for the stream's samples up to `at_ns` within
// `timeout_ns` (generous: an open on a loaded machine is slow).
bool PlaysThrough(const Speaker& speaker, std::int64_t at_ns, std::int64_t timeout_ns) {
    const std::int64_t give_up = MonotonicNs() + timeout_ns;
    while (!speaker.silent_through(at_ns)) {
        if (MonotonicNs() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A held game's device is closed and opened again at the hold's end, without
// the caller waiting for it; a hold that begins before the first open ends,
// or before it starts (the window opens the card after its first picture),
// works the same. SDL's dummy sound driver asks for blocks as a card does.
TEST(AudioOutput, AHoldClosesTheDeviceAndItsEndOpensItAgain) {
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    enum When { kOncePlaying, kWhileOpening, kBeforeTheOpen };
    for (const When when : {kOncePlaying, kWhileOpening, kBeforeTheOpen}) {
        SCOPED_TRACE(when == kOncePlaying    ? "held once playing"
                     : when == kWhileOpening ? "held while the first open runs"
                                             : "held before the first open starts");
        Speaker speaker;
        AudioOutput audio(speaker, nullptr,
                          when == kBeforeTheOpen ? AudioOutput::Start::kLater : AudioOutput::Start::kNow);
        if (when != kOncePlaying) audio.set_held(true);
        if (when == kBeforeTheOpen) audio.start();
        if (when == kOncePlaying) {
            ASSERT_TRUE(PlaysThrough(speaker, MonotonicNs(), 10'000 * kMs)) << "the first open never played";
            audio.set_held(true);
        }
        for (int hold = 0; hold < 2; ++hold) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            speaker.restart();
            const std::int64_t resumed = MonotonicNs();
            audio.set_held(false);
            EXPECT_LT(MonotonicNs() - resumed, 50 * kMs) << "the hold's end waited for the device";
            ASSERT_TRUE(PlaysThrough(speaker, resumed, 10'000 * kMs)) << "the device never played after hold " << hold;
            EXPECT_TRUE(audio.playing());
            audio.set_held(true);
        }
        EXPECT_TRUE(audio.close()) << "the device closed during a hold could not be let go";
    }
    // Never started (the window closed before its first picture): nothing
    // to wait for.
    Speaker speaker;
    AudioOutput never(speaker, nullptr, AudioOutput::Start::kLater);
    EXPECT_FALSE(never.playing());
    EXPECT_TRUE(never.close());
}

}  // namespace
}  // namespace cubefall
