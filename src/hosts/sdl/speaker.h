// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The PC speaker as a sound stream: the game switches a square tone on and off
// at moments of its own clock, and the stream plays each switch a fixed short
// time later, so that a tone lasts in the stream exactly as long as the game
// let it sound, however irregularly the audio device asks for samples.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace cubefall {

struct SpeakerOptions {
    int rate = 48000;  // samples per second
    std::int64_t latency_ns = 40'000'000;
    std::int64_t ramp_ns = 1'000'000;  // fade at each start and stop, against clicks
    std::int16_t amplitude = 4096;     // an eighth of full scale
    // The stream is put back at `latency_ns` behind the clock when it has
    // drifted this far while the speaker has been silent for `quiet_ns` (so
    // no tone or gap of a tune changes)...
    std::int64_t resync_silent_ns = 5'000'000;
    std::int64_t quiet_ns = 250'000'000;
    // ...and at once, sounding or not, when it runs so far ahead that the
    // game's next switches could come too late for their samples, or lags so
    // far (a device that plays slower than its clock) that sound comes late.
    std::int64_t resync_ahead_ns = 25'000'000;
    std::int64_t resync_behind_ns = 500'000'000;
};

class Speaker {
public:
    explicit Speaker(SpeakerOptions options = {});

    // Any thread: from `at_ns` on the steady clock the speaker sounds `hz`
    // (0 for silence). Calls come in the order of their times.
    void set(std::int64_t at_ns, unsigned hz);

    // The audio thread: the next `count` samples, asked for at `now_ns`.
    void render(std::int16_t* out, int count, std::int64_t now_ns);

    // Any thread: whether the stream has played every switch up to `at_ns`
    // and faded out after them, so that a device stopped now is cut in a
    // silence, never in a tone.
    bool silent_through(std::int64_t at_ns) const;
    // Any thread: after the device stood still, the next samples are put
    // back at the latency behind the clock, so that the first switch after
    // it plays as soon as any does.
    void restart() { restart_.store(true, std::memory_order_release); }

    // Any thread: how loud the speaker plays, from 0 (off) to 10 (the
    // amplitude of the options, the game's own loudness). Steps go by the
    // square of the level, as the ear hears a loudness, not by amplitude.
    // A change is heard from the next block the device asks for.
    static constexpr int kFullVolume = 10;
    void set_volume(int level) { volume_.store(level, std::memory_order_relaxed); }
    int volume() const { return volume_.load(std::memory_order_relaxed); }

    const SpeakerOptions& options() const { return options_; }

private:
    struct Switch {
        std::int64_t at_ns;
        unsigned hz;
    };

    bool next_switch(Switch& s);
    void drop_switch();
    std::int64_t sample_of(std::int64_t at_ns) const;
    std::int64_t time_of(std::int64_t sample) const;
    void synthesize(std::int16_t* out, int count);

    const SpeakerOptions options_;

    // Switches not yet played, oldest first; when the stream stalls and the
    // ring fills up, the oldest go, and the latest state still wins.
    std::mutex mutex_;
    std::array<Switch, 256> ring_{};
    std::size_t head_ = 0, size_ = 0;

    // The audio thread's own: which stream sample stands for which moment.
    bool anchored_ = false;
    std::int64_t anchor_sample_ = 0;
    std::int64_t anchor_ns_ = 0;
    std::int64_t next_sample_ = 0;
    std::int64_t last_switch_sample_ = 0;
    unsigned hz_ = 0;       // what the speaker is set to
    unsigned last_hz_ = 0;  // the pitch a fading tone keeps
    double phase_ = 0;      // 0..1 through one period
    double gain_ = 0;       // 0..1, the fade

    // What the audio thread tells the others: every switch up to this moment
    // played and faded out (INT64_MIN while a tone sounds or one waits).
    std::atomic<std::int64_t> silent_through_ns_{INT64_MIN};
    std::atomic<bool> restart_{false};
    std::atomic<int> volume_{kFullVolume};
};

}  // namespace cubefall
