// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/headless_host.h"

#include <malloc.h>

#include <algorithm>

#include "screen/platform/program.h"

namespace cubefall {

namespace {

// Games on this host come by the thousand to a process (replays, the fuzzer,
// the soak), and each makes and drops a few screens of 300 kB. By default
// glibc gives such blocks back to the kernel as soon as they are freed, and
// the next game faults every page in afresh: a third of a game's time went
// there. Kept in the process instead, they cost a few MB that stay flat.
void KeepFreedScreens() {
#ifdef __GLIBC__  // a browser page (checking a recording) has no such knobs
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, 4 << 20);
        mallopt(M_TRIM_THRESHOLD, 32 << 20);
        return true;
    }();
    (void)once;
#endif
}

}  // namespace

HeadlessHost::HeadlessHost(HeadlessOptions options) : options_(std::move(options)) {
    KeepFreedScreens();
    std::stable_sort(options_.keys.begin(), options_.keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ms < b.time_ms; });
}

std::optional<ScreenMode> HeadlessHost::detect_screen(std::string& why) {
    if (!options_.refuse_graphics.empty()) {
        why = options_.refuse_graphics;
        return std::nullopt;
    }
    return options_.screen;
}

void HeadlessHost::open_screen(const Framebuffer& screen) { screen_ = &screen; }

void HeadlessHost::close_screen() {
    if (screen_) final_screen_ = *screen_;
    screen_ = nullptr;
}

void HeadlessHost::delay(unsigned ms) {
    now_ms_ += ms;
    if (on_delay) on_delay();
    if (options_.until && !game_finished_ && now_ms_ >= *options_.until) {
        game_finished_ = true;
        if (on_until) on_until();
        exit_program(0);
    }
}

std::uint32_t HeadlessHost::seconds() { return options_.seed + static_cast<std::uint32_t>(now_ms_ / 1000); }

void HeadlessHost::pump_keys(KeyBuffer& buffer) {
    while (next_key_ < options_.keys.size() && options_.keys[next_key_].time_ms <= now_ms_) {
        buffer.push(options_.keys[next_key_].word);  // lost when the buffer is full
        ++next_key_;
    }
}

void HeadlessHost::wait_for_key(KeyBuffer& buffer) {
    if (!buffer.empty()) return;
    if (next_key_ < options_.keys.size()) {
        now_ms_ = std::max(now_ms_, options_.keys[next_key_].time_ms);
        pump_keys(buffer);
    } else {
        ran_out_of_keys_ = true;
        buffer.push(kEnter);
    }
}

void HeadlessHost::tone(unsigned hz) {
    if (sounding_) {
        sounding_->length_ms = now_ms_ - sounding_->start_ms;
        tones_.push_back(*sounding_);
        sounding_.reset();
    }
    if (hz > 0) sounding_ = ToneRecord{now_ms_, hz, 0};
}

std::vector<ToneRecord> HeadlessHost::tones() const {
    std::vector<ToneRecord> all = tones_;
    if (sounding_) all.push_back({sounding_->start_ms, sounding_->hz, now_ms_ - sounding_->start_ms});
    return all;
}

void HeadlessHost::game_event(GameEvent event) {
    if (event == GameEvent::QuitKey || event == GameEvent::RunEnded) game_finished_ = true;
    if (on_event) on_event(event);
}

}  // namespace cubefall
