/*
 * Keeps one game clock that decides when keys may enter the buffer and stamps those that do.
 */
#include "hosts/headless/key_hand_over.h"

#include <algorithm>

namespace cubefall {

bool KeyHandOver::first_read() {
    if (last_read_ms_ && *last_read_ms_ == now_ms_) return false;
    last_read_ms_ = now_ms_;
    return true;
}

void KeyHandOver::waited(std::uint64_t waited_ms) {
    // A wait of 0 at instant 40 still moves the clock to 41.
    now_ms_ += std::max<std::uint64_t>(waited_ms, 1);
    last_read_ms_ = now_ms_;
}

bool KeyHandOver::hand(KeyBuffer& buffer, std::uint16_t word) {
    if (!buffer.push(word)) return false;
    handed_.push_back({now_ms_, word});
    return true;
}

}  // namespace cubefall
