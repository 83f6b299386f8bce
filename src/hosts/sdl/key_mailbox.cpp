// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/key_mailbox.h"

#include <chrono>

namespace cubefall {

// Passes key words and a quit between threads under one mutex, each post waking blocked readers.
// The atomic waiting_ repeats outside the lock whether keys_ or quit_ holds something, so
// hand_over and take_keys can return early without locking; each change made under the lock stores
// it again.
void KeyMailbox::post(std::uint16_t word) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keys_.size() < 64) keys_.push_back(word);
        waiting_.store(true);
    }
    arrived_.notify_all();
}

void KeyMailbox::post_quit() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        waiting_.store(true);
    }
    arrived_.notify_all();
}

bool KeyMailbox::quit_waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return quit_;
}

void KeyMailbox::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is tested before sleeping, so an earlier post is not missed, and a spurious
    // wake goes back to sleep.
    arrived_.wait(lock, [this] { return ready(); });
}

std::size_t KeyMailbox::hand_over(const std::function<bool(std::uint16_t)>& hand, std::uint16_t quit_key) {
    if (!waiting_.load()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t count = keys_.size();
    // The mutex stays held here, so `hand` must not call a method that locks this mailbox.
    for (const std::uint16_t word : keys_) hand(word);  // a full buffer loses the key
    keys_.clear();
    if (quit_ && hand(quit_key)) quit_ = false;
    // keys_ is empty by now, so only a refused quit keeps the flag up.
    waiting_.store(quit_);
    return count;
}

std::deque<std::uint16_t> KeyMailbox::take_keys() {
    std::deque<std::uint16_t> taken;
    if (!waiting_.load()) return taken;
    std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(keys_);
    waiting_.store(quit_);
    return taken;
}

std::optional<std::uint16_t> KeyMailbox::next(std::int64_t until_ns, std::uint16_t quit_key) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this] {
        return this->ready();
    };
    if (until_ns == 0) {
        arrived_.wait(lock, ready);
    } else if (!arrived_.wait_until(lock, std::chrono::steady_clock::time_point{std::chrono::nanoseconds(until_ns)},
                                    ready)) {
        return std::nullopt;
    }
    std::uint16_t word = quit_key;
    // A quit overtakes the queued keys, which stay for later calls.
    if (quit_)
        quit_ = false;
    else {
        word = keys_.front();
        keys_.pop_front();
    }
    waiting_.store(ready());
    return word;
}

}  // namespace cubefall
