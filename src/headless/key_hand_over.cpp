// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/key_hand_over.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace cubefall {

bool KeyHandOver::first_read() {
    // The optional is empty until the first read, so a read at instant 0 still counts as first.
    if (last_read_ms_ && *last_read_ms_ == now_ms_) return false;
    last_read_ms_ = now_ms_;
    return true;
}

void KeyHandOver::waited(std::uint64_t waited_ms) {
    now_ms_ += std::max<std::uint64_t>(waited_ms, 1);
    last_read_ms_ = now_ms_;
}

bool KeyHandOver::hand(KeyBuffer& buffer, std::uint16_t word) {
    // The push comes first, so a refused key leaves no entry in handed_.
    if (!buffer.push(word)) return false;
    handed_.push_back({now_ms_, word});
    return true;
}

std::int64_t RealWaitNs(std::uint64_t wait_ms) {
    constexpr std::int64_t kMostNs = std::numeric_limits<std::int64_t>::max();
    constexpr std::uint64_t kMostMs = static_cast<std::uint64_t>(kMostNs / 1'000'000);
    // Compared before multiplying, since the product would overflow above 9,223,372,036,854 ms.
    return wait_ms > kMostMs ? kMostNs : static_cast<std::int64_t>(wait_ms) * 1'000'000;
}

RecordedKeys::RecordedKeys(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ms < b.time_ms; });
}

void RecordedKeys::hand_due(KeyHandOver& hand_over, KeyBuffer& buffer) {
    while (next_ < keys_.size() && keys_[next_].time_ms <= hand_over.now_ms()) {
        hand_over.hand(buffer, keys_[next_].word);  // lost when full, as it was
        ++next_;
    }
}

std::optional<std::uint64_t> RecordedKeys::wait_ms(std::uint64_t now_ms) {
    if (next_ >= keys_.size()) {
        // Set only when a wait is asked for with no key left, not when hand_due() takes the last
        // one.
        ran_out_ = true;
        return std::nullopt;
    }
    const std::uint64_t due_ms = keys_[next_].time_ms;
    // The times are unsigned, so for an overdue key the subtraction would wrap; due at 120 and
    // asked at 100 gives 20.
    return due_ms > now_ms ? due_ms - now_ms : 0;
}

}  // namespace cubefall
