// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keys on their way from the window's thread to the game's, beside the
// pictures' mailbox the other way (frame_mailbox.h): the key words in the
// order they came, and a quit, which must never be lost to the game's full
// keyboard buffer and so waits for room.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace cubefall {

class KeyMailbox {
public:
    // The window's thread: a key word from the keyboard or a pad. The game
    // moves keys over every few milliseconds; past a backlog of 64, which
    // could only be lost to the full buffer anyway, keys are dropped.
    void post(std::uint16_t word);
    // Any thread: the player wants to leave.
    void post_quit();

    // The game's thread. Whether anything waits, without taking the lock.
    bool waiting() const { return waiting_.load(); }
    // Whether a quit waits that the game has not yet been handed.
    bool quit_waiting();
    // Blocks until a key or a quit waits.
    void wait();
    // Gives every key waiting to `hand`, in order, and then a quit as
    // `quit_key`; a quit that `hand` refuses (a full buffer) waits for the
    // next time. Returns how many keys there were, the quit aside.
    std::size_t hand_over(const std::function<bool(std::uint16_t)>& hand, std::uint16_t quit_key);
    // Takes the keys waiting, and leaves a quit where it is.
    std::deque<std::uint16_t> take_keys();
    // The next key, a quit (as `quit_key`) before any, waiting for one until
    // `until_ns` on the monotonic clock (0: for as long as it takes);
    // nothing when the time ran out.
    std::optional<std::uint16_t> next(std::int64_t until_ns, std::uint16_t quit_key);

private:
    bool ready() const { return !keys_.empty() || quit_; }

    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::uint16_t> keys_;
    bool quit_ = false;
    std::atomic<bool> waiting_{false};
};

}  // namespace cubefall
