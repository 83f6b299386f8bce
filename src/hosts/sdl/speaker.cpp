// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/speaker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace cubefall {

Speaker::Speaker(SpeakerOptions options) : options_(options) {}

void Speaker::set(std::int64_t at_ns, unsigned hz) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ == ring_.size()) {
        head_ = (head_ + 1) % ring_.size();
        --size_;
    }
    ring_[(head_ + size_) % ring_.size()] = Switch{at_ns, hz};
    ++size_;
}

bool Speaker::next_switch(Switch& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ == 0) return false;
    s = ring_[head_];
    return true;
}

void Speaker::drop_switch() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size_ == 0) return;
    head_ = (head_ + 1) % ring_.size();
    --size_;
}

// The first sample at or after the moment: a switch never plays early.
std::int64_t Speaker::sample_of(std::int64_t at_ns) const {
    const double samples = static_cast<double>(at_ns - anchor_ns_) * options_.rate / 1e9;
    return anchor_sample_ + static_cast<std::int64_t>(std::ceil(samples - 1e-6));
}

std::int64_t Speaker::time_of(std::int64_t sample) const {
    return anchor_ns_ + static_cast<std::int64_t>(static_cast<double>(sample - anchor_sample_) * 1e9 / options_.rate);
}

void Speaker::render(std::int16_t* out, int count, std::int64_t now_ns) {
    const std::int64_t wanted_ns = now_ns - options_.latency_ns;
    bool resync = !anchored_;
    if (restart_.exchange(false, std::memory_order_acq_rel)) {
        resync = true;
    } else if (anchored_) {
        const std::int64_t ahead = time_of(next_sample_) - wanted_ns;  // negative: behind
        Switch pending;
        const bool quiet = next_sample_ - last_switch_sample_ >= options_.quiet_ns * options_.rate / 1'000'000'000;
        const bool silent = hz_ == 0 && gain_ == 0 && quiet && !next_switch(pending);
        resync = ahead > options_.resync_ahead_ns || -ahead > options_.resync_behind_ns ||
                 (silent && std::llabs(ahead) > options_.resync_silent_ns);
    }
    if (resync) {
        anchored_ = true;
        anchor_sample_ = next_sample_;
        anchor_ns_ = wanted_ns;
    }

    int done = 0;
    for (;;) {
        Switch s;
        const bool have = next_switch(s);
        if (have && sample_of(s.at_ns) < next_sample_) {
            // It came after its moment was played (the game's thread woke
            // later than the latency covers): the stream goes on from it as
            // if it had come in time, so that the tone or silence it starts
            // still lasts as the game asked; the stream runs that much
            // further behind until the next silence puts it back.
            anchor_ns_ = s.at_ns;
            anchor_sample_ = next_sample_;
        }
        if (have && sample_of(s.at_ns) <= next_sample_) {  // due now: play it
            hz_ = s.hz;
            if (s.hz > 0) last_hz_ = s.hz;
            last_switch_sample_ = next_sample_;
            drop_switch();
            continue;
        }
        if (done == count) break;
        const std::int64_t ahead = have ? sample_of(s.at_ns) - next_sample_ : count;
        const int n = static_cast<int>(std::min<std::int64_t>(ahead, count - done));
        synthesize(out + done, n);
        next_sample_ += n;
        done += n;
    }
    Switch pending;
    const bool silent = hz_ == 0 && gain_ == 0 && !next_switch(pending);
    silent_through_ns_.store(silent ? time_of(next_sample_) : INT64_MIN, std::memory_order_release);
}

bool Speaker::silent_through(std::int64_t at_ns) const {
    return silent_through_ns_.load(std::memory_order_acquire) >= at_ns;
}

void Speaker::synthesize(std::int16_t* out, int count) {
    const double step = 1e9 / (static_cast<double>(options_.ramp_ns) * options_.rate);
    const double level_of_volume = static_cast<double>(std::clamp(volume(), 0, kFullVolume)) / kFullVolume;
    const double amplitude = options_.amplitude * level_of_volume * level_of_volume;
    for (int i = 0; i < count; ++i) {
        gain_ = hz_ > 0 ? std::min(1.0, gain_ + step) : std::max(0.0, gain_ - step);
        if (gain_ == 0) {
            phase_ = 0;  // the next tone starts on its rising edge
            out[i] = 0;
            continue;
        }
        const double level = (phase_ < 0.5 ? 1.0 : -1.0) * amplitude * gain_;
        out[i] = static_cast<std::int16_t>(std::lround(level));
        phase_ += static_cast<double>(last_hz_) / options_.rate;
        phase_ -= std::floor(phase_);
    }
}

}  // namespace cubefall
