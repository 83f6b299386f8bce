// SPDX-License-Identifier: GPL-2.0-or-later
// The game's thread: the platform's services as the game calls them, its
// pictures handed to the window and the keys handed to it.
#include "hosts/sdl/sdl_host.h"

#include <ctime>

namespace cubefall {

namespace {

// Unix time counts every day as 86,400 seconds, so a day's midnight UTC is
// the clock's seconds less what has passed of that day.
std::uint32_t DayStart(std::time_t now) {
    constexpr std::time_t kDay = 24 * 60 * 60;
    return static_cast<std::uint32_t>(now - now % kDay);
}

}  // namespace

std::optional<ScreenMode> SdlHost::detect_screen(std::string& why) {
    if (!video_ok_) {
        why = video_error_;
        return std::nullopt;
    }
    return mode_;
}

void SdlHost::open_screen(const Framebuffer& screen) {
    screen_ = &screen;
    published_generation_ = screen.generation() - 1;  // the first picture goes out in any case
    publish_everything_ = true;
    notify(kShow);
    publish_frame();
}

void SdlHost::close_screen() {
    final_wait_over();
    if (screen_ != nullptr) last_picture_ = screen_->pixels();
    screen_ = nullptr;
    notify(kScreenClosed);
}

void SdlHost::delay(unsigned ms) {
    final_wait_over();
    leave_replay_if_asked();
    publish_frame();
    hold_while_paused();
    hand_over_.pass(ms);  // the game's clock, which the recording's key times are on
    if (trace_) tally_.pause(ms, MonotonicNs());
    std::int64_t due = sleeper_.begin_ns(static_cast<std::int64_t>(ms) * 1'000'000 / replay_speed());
    // Already due (the game is catching up after a late wake-up): no sleep.
    // Otherwise a pause that begins mid-sleep holds the game, and the sleep
    // then goes on for what was left of it.
    if (due > MonotonicNs())
        while (!pause_.sleep_until(due)) due += hold_while_paused();
    if (trace_) tally_.woke(MonotonicNs());
}

// The game seeds its pieces from the clock's seconds; a new game started
// within the same second as the last one still gets a seed of its own.
std::uint32_t SdlHost::seconds() {
    // A replay's clock reads as the headless host's does, from the seed on.
    const auto elapsed = static_cast<std::uint32_t>(hand_over_.now_ms() / 1000);
    if (replay_) return replay_seed_ + elapsed;
    // The day's game: its first read gives the day's midnight UTC, and its
    // clock runs on from there as a replay's does from the seed.
    if (daily_) {
        if (!game_seed_) game_seed_ = DayStart(std::time(nullptr)) - elapsed;
        return *game_seed_ + elapsed;
    }
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    if (last_seed_seconds_ != 0 && now <= last_seed_seconds_) now = last_seed_seconds_ + 1;
    last_seed_seconds_ = now;
    if (!game_seed_) game_seed_ = now - elapsed;
    return now;
}

void SdlHost::begin_game() {
    // Nothing typed for the last game, or for the screen after it, reaches
    // the new one.
    keys_.take_keys();
    hand_over_ = KeyHandOver{};
    game_seed_.reset();
    game_length_ms_ = 0;
}

void SdlHost::pump_keys(KeyBuffer& buffer) {
    publish_frame();
    hold_while_paused();
    move_keys(buffer);
    // The final wait reads the keys first, and ends at once on a key that
    // is already there: the title and the band must not stay for it.
    if (!buffer.empty()) final_wait_over();
}

void SdlHost::wait_for_key(KeyBuffer& buffer) {
    publish_frame();  // the final picture stays up while the game waits
    if (replay_) wait_for_replayed_key(buffer);
    std::int64_t start = MonotonicNs();
    while (buffer.empty()) {
        keys_.wait();
        // The clock moves on by the wait, and the keys that ended it enter
        // at that new instant, as a replay's blocking read takes them.
        const std::int64_t now = MonotonicNs();
        hand_over_.waited(static_cast<std::uint64_t>((now - start) / 1'000'000));
        start = now;
        hand_arrived_keys(buffer);
    }
    sleeper_.forget();  // the next pause counts from the key
    final_wait_over();
}

// The final picture no longer waits, however its wait ended.
void SdlHost::final_wait_over() {
    if (!waiting_after_game_) return;
    waiting_after_game_ = false;
    notify(kGameOverEnded);
}

void SdlHost::game_event(GameEvent event) {
    if (event != GameEvent::RunEnded) return;
    waiting_after_game_ = true;  // the final picture now waits for its key
    game_length_ms_ = hand_over_.now_ms();
    notify(kGameOver);
}

void SdlHost::tone(unsigned hz) {
    sounding_hz_ = hz;
    last_switch_ns_ = sleeper_.now_ns();
    // On the game's clock, so that a tone lasts the pauses the game makes
    // while it sounds, to the sample.
    if (audio_ != nullptr && audio_->playing() && !going_fast_) speaker_.set(sleeper_.now_ns(), hz);
}

void SdlHost::publish_frame() {
    if (screen_ == nullptr || screen_->generation() == published_generation_) return;
    published_generation_ = screen_->generation();
    if (screen_->width() != mode_.width || screen_->height() != mode_.height) return;
    const bool everything = publish_everything_;
    publish_everything_ = false;
    if (!frames_.publish(screen_->pixels().data(), everything)) return;  // drawn over with the same
    if (trace_) tally_.frame(*trace_, frames_.published(), MonotonicNs());
    if (!frame_notice_pending_.exchange(true)) notify(kFrame);
}

// Keys reach the game only where a replay of its recording puts them too
// (key_hand_over.h has the whole argument): at the first keyboard read of an
// instant of the game's clock, which counts the pauses the game asked for
// and nothing else, neither the player's pauses nor the machine's lateness.
// A key that comes in after that read waits for the first read of the next
// instant, a few milliseconds of the game's later, and is written down with
// that instant; a blocking read that found nothing moves the clock on by
// the time it waited, as the replay's blocking read moves its clock to the
// key's time. The keys and their order are those that entered the buffer,
// after any lost to a full one, so the replay's buffer holds the same keys
// at every read, the game does the same, and so asks for the same pauses:
// by induction over the reads, the same game, tone for tone.
void SdlHost::move_keys(KeyBuffer& buffer) {
    if (!hand_over_.first_read()) return;
    if (replay_) {
        replay_->hand_due(hand_over_, buffer);
        return;
    }
    hand_arrived_keys(buffer);
}

void SdlHost::hand_arrived_keys(KeyBuffer& buffer) {
    const std::size_t count =
        keys_.hand_over([&](std::uint16_t word) { return hand_over_.hand(buffer, word); }, kQuitKey);
    if (trace_ && count > 0)
        trace_->line("keys %lld %zu %u", static_cast<long long>(MonotonicNs()), count, tally_.pauses());
}

}  // namespace cubefall
