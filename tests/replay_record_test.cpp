// SPDX-License-Identifier: GPL-2.0-or-later
// A game played with keys that come in as a window delivers them, at any
// moment between the game's keyboard reads and while it waits for a key,
// and handed over by the window host's rule (KeyHandOver), is played again
// exactly by cubefall-sim from its recording: the same report, the same
// pictures, the same exit status, with every recorded key taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "headless/headless_host.h"
#include "headless/key_hand_over.h"
#include "recording/replay.h"
#include "recording/scenario.h"

namespace cubefall {
namespace {

// A key that comes in just before the game's keyboard read number `read`
// (counting from 1): between two reads, which may be of one instant or lie
// pauses apart. One past the game's last read comes in while it waits for
// its last key, or during the record check's pauses, and is never read.
struct Arrival {
    std::uint64_t read;
    std::uint16_t word;
};

// The window host's keyboard on the headless host's clock, screen and
// speaker: keys come in when the player presses them and go to the game by
// the hand-over rule, which writes down what a replay needs.
class WindowLikeHost : public Host {
public:
    WindowLikeHost(HeadlessOptions options, std::vector<Arrival> arrivals, std::uint32_t wait_seed)
        : headless(std::move(options)), arrivals_(std::move(arrivals)), rng_(wait_seed) {}

    HeadlessHost headless;
    KeyHandOver hand_over;

    std::optional<ScreenMode> detect_screen(std::string& why) override { return headless.detect_screen(why); }
    void open_screen(const Framebuffer& screen) override { headless.open_screen(screen); }
    void close_screen() override { headless.close_screen(); }
    void delay(unsigned ms) override {
        hand_over.pass(ms);
        headless.delay(ms);
    }
    std::uint32_t seconds() override { return headless.seconds(); }
    void tone(unsigned hz) override { headless.tone(hz); }
    void game_event(GameEvent event) override { headless.game_event(event); }

    void pump_keys(KeyBuffer& buffer) override {
        ++reads_;
        come_in(reads_);
        if (hand_over.first_read()) hand_arrived(buffer);
    }

    // The player takes a while; the keys that come in meanwhile, or an
    // Enter with a few more pressed at once, end the wait.
    void wait_for_key(KeyBuffer& buffer) override {
        if (!buffer.empty()) return;
        come_in(reads_ + 1);
        if (arrived_.empty()) {
            arrived_.push_back(0x1C0D);
            for (int extra = static_cast<int>(rng_() % 4); extra > 0; --extra) arrived_.push_back(0x3920);
        }
        // Keys that were there at once, or a player who took his time.
        const std::uint64_t waited = rng_() % 3 == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(1, 3000)(rng_);
        hand_over.waited(waited);
        headless.delay(static_cast<unsigned>(hand_over.now_ms() - headless.now_ms()));
        hand_arrived(buffer);
    }

private:
    void come_in(std::uint64_t read) {
        while (next_ < arrivals_.size() && arrivals_[next_].read <= read) arrived_.push_back(arrivals_[next_++].word);
    }
    void hand_arrived(KeyBuffer& buffer) {
        for (const std::uint16_t word : arrived_) hand_over.hand(buffer, word);
        arrived_.clear();
    }

    std::vector<Arrival> arrivals_;
    std::size_t next_ = 0;
    std::deque<std::uint16_t> arrived_;
    std::uint64_t reads_ = 0;
    std::mt19937 rng_;
};

// Mostly moves, turns and drops, now and then a burst past the buffer's
// fifteen keys, the sound off, a key the game ignores, and rarely a quit.
std::vector<Arrival> RandomArrivals(std::mt19937& rng) {
    const std::uint16_t play[] = {0x4B00, 0x4D00, 0x4800, 0x5000, 0x3920, 0x3920, 0x1E61};
    std::vector<Arrival> arrivals;
    std::uint64_t read = 1;
    for (int i = 0; i < 400; ++i) {
        read += std::geometric_distribution<std::uint64_t>(1.0 / 120)(rng);
        const int burst = rng() % 12 == 0 ? 12 + static_cast<int>(rng() % 10) : 1 + static_cast<int>(rng() % 2);
        for (int k = 0; k < burst; ++k) {
            std::uint16_t word = play[rng() % std::size(play)];
            if (rng() % 500 == 0) word = 0x1071;   // q
            if (rng() % 2000 == 0) word = 0x1F73;  // s
            arrivals.push_back({read, word});
        }
        // Keys right behind a burst come in while the game works through
        // it, between reads of one instant, as the buffer gets room again.
        if (burst > 2)
            for (int k = 1; k <= 3; ++k) arrivals.push_back({read + k, play[rng() % std::size(play)]});
    }
    return arrivals;
}

struct Played {
    ReplayResult result;
    Scenario recording;
};

Played PlayLikeAWindow(std::uint32_t game) {
    std::mt19937 rng(game);
    Scenario setup;
    setup.seed = static_cast<std::uint32_t>(rng());
    const std::uint16_t records[] = {0, 40, 65535};
    setup.record = records[rng() % 3];
    HeadlessOptions options;
    options.seed = setup.seed;
    WindowLikeHost host(options, RandomArrivals(rng), static_cast<std::uint32_t>(rng()));
    Played played;
    played.result = ReplayOn(host, host.headless, setup);
    played.recording = setup;
    played.recording.keys = host.hand_over.handed();
    return played;
}

void ExpectSamePicture(const std::optional<Framebuffer>& a, const std::optional<Framebuffer>& b, const char* what) {
    ASSERT_EQ(a.has_value(), b.has_value()) << what;
    if (a) {
        EXPECT_TRUE(a->pixels() == b->pixels()) << what;
    }
}

TEST(Recording, ReplaysTheGameAsPlayed) {
    int quits = 0, overs = 0, victories = 0;
    for (std::uint32_t game = 1; game <= 40; ++game) {
        SCOPED_TRACE("game " + std::to_string(game));
        const Played played = PlayLikeAWindow(game);
        ASSERT_TRUE(played.result.stop);

        // Through the script's text, as the recording is kept.
        Scenario recording;
        std::string error;
        std::istringstream text(FormatScenario(played.recording));
        ASSERT_TRUE(ParseScenario(text, recording, error)) << error;
        ASSERT_TRUE(recording == played.recording);

        const ReplayResult replayed = Replay(recording);
        EXPECT_EQ(FormatReport(replayed), FormatReport(played.result));
        EXPECT_EQ(replayed.exit_status, played.result.exit_status);
        ExpectSamePicture(replayed.stop->screen, played.result.stop->screen, "the picture as the game stopped");
        ExpectSamePicture(replayed.final_screen, played.result.final_screen, "the last picture");
        EXPECT_EQ(replayed.keys_left, 0u) << "every recorded key was taken";
        EXPECT_FALSE(replayed.ran_out_of_keys);

        quits += played.result.stop->state == "quit";
        overs += played.result.stop->state == "over";
        victories += played.result.stop->score > *played.recording.record;
    }
    // The games went every way a game can end.
    EXPECT_GT(quits, 0);
    EXPECT_GT(overs, 0);
    EXPECT_GT(victories, 0);
}

// The hand-over rule itself, on the moments that make it: keys only at the
// first read of an instant, and a blocking read's keys past it.
TEST(KeyHandOver, KeysEnterOnlyAtTheFirstReadOfAnInstant) {
    KeyHandOver hand_over;
    KeyBuffer buffer;
    EXPECT_TRUE(hand_over.first_read());
    EXPECT_FALSE(hand_over.first_read()) << "a second read of instant 0";
    hand_over.pass(10);
    EXPECT_TRUE(hand_over.first_read());
    EXPECT_TRUE(hand_over.hand(buffer, 0x4B00));
    hand_over.pass(0);
    EXPECT_FALSE(hand_over.first_read()) << "a pause of 0 ms stays at the instant";

    // The wait moves the clock past the reads already made, even a wait
    // that took no time.
    hand_over.waited(0);
    EXPECT_EQ(hand_over.now_ms(), 11u);
    EXPECT_FALSE(hand_over.first_read());
    EXPECT_TRUE(hand_over.hand(buffer, 0x1C0D));
    hand_over.waited(250);

    for (int i = 0; i < KeyBuffer::kCapacity; ++i) hand_over.hand(buffer, 0x3920);
    const std::vector<ScriptedKey>& keys = hand_over.handed();
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(KeyBuffer::kCapacity))
        << "keys lost to the full buffer are not kept";
    EXPECT_EQ(keys[0].time_ms, 10u);
    EXPECT_EQ(keys[1].time_ms, 11u);
    EXPECT_EQ(keys[2].time_ms, 261u);
}

// A recording's keys reach the game when the game's clock reaches their
// time, those of one time in the order recorded, whatever order they came in.
TEST(RecordedKeys, HandsKeysWhenTheirTimeComes) {
    RecordedKeys feed({{30, 0x0003}, {10, 0x0001}, {30, 0x0004}, {10, 0x0002}});
    KeyHandOver clock;
    KeyBuffer buffer;
    const struct {
        unsigned pass_ms;
        std::vector<std::uint16_t> handed;
        std::size_t left;
    } steps[] = {{5, {}, 4}, {5, {0x0001, 0x0002}, 2}, {19, {}, 2}, {1, {0x0003, 0x0004}, 0}};
    for (const auto& step : steps) {
        clock.pass(step.pass_ms);
        clock.first_read();
        feed.hand_due(clock, buffer);
        std::vector<std::uint16_t> got;
        while (!buffer.empty()) got.push_back(buffer.pop());
        EXPECT_EQ(got, step.handed) << "at " << clock.now_ms() << " ms";
        EXPECT_EQ(feed.left(), step.left);
    }
    // A blocking read after the last key finds none: the recording ran out.
    EXPECT_FALSE(feed.wait_ms(clock.now_ms()));
    EXPECT_TRUE(feed.ran_out());
}

// A recording may put a key as late as the script reader takes (2^53 ms),
// which a count of nanoseconds cannot hold: a watched replay's real sleep
// stops at the most it holds, while the game's clock, in the headless host
// and in the watched game alike, takes the whole wait to the key's time.
TEST(RecordedKeys, AKeyAsLateAsAScriptMayPutItIsWaitedForOnTheGamesClock) {
    constexpr std::uint64_t kLatest = std::uint64_t{1} << 53;
    constexpr std::int64_t kMostNs = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t kMostMs = kMostNs / 1'000'000;
    const std::pair<std::uint64_t, std::int64_t> waits[] = {
        {0, 0},
        {1, 1'000'000},
        {kMostMs, static_cast<std::int64_t>(kMostMs) * 1'000'000},
        {kMostMs + 1, kMostNs},
        {9'300'000'000'000, kMostNs},
        {kLatest, kMostNs},
        {std::numeric_limits<std::uint64_t>::max(), kMostNs},
    };
    for (const auto& [wait_ms, real_ns] : waits) EXPECT_EQ(RealWaitNs(wait_ms), real_ns) << wait_ms << " ms";

    for (const std::uint64_t at : {std::uint64_t{9'300'000'000'000}, kLatest}) {
        SCOPED_TRACE("a key at " + std::to_string(at) + " ms");
        // The game is over at about 30 s and waits for its last key.
        Scenario recording;
        recording.seed = 7;
        recording.record = 0;
        recording.keys = {{at, 0x011B}};
        const ReplayResult r = Replay(recording);
        ASSERT_TRUE(r.stop);
        EXPECT_EQ(r.stop->state, "over");
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.keys_left, 0u);
        EXPECT_FALSE(r.ran_out_of_keys);

        RecordedKeys feed(recording.keys);
        KeyHandOver clock;
        KeyBuffer buffer;
        clock.pass(30'000);
        const std::optional<std::uint64_t> wait = feed.wait_ms(clock.now_ms());
        ASSERT_TRUE(wait);
        EXPECT_EQ(*wait, at - 30'000);
        clock.waited(*wait);
        feed.hand_due(clock, buffer);
        EXPECT_EQ(clock.now_ms(), at);
        ASSERT_FALSE(buffer.empty());
        EXPECT_EQ(buffer.pop(), 0x011B);
        EXPECT_EQ(clock.handed().back().time_ms, at) << "written down at its own time";
    }
}

}  // namespace
}  // namespace cubefall
