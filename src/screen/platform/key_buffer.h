// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keyboard's type-ahead buffer: key words (scan code in the high byte,
// character code in the low byte), oldest first. Like the PC's, it has sixteen
// slots of which one always stays free, so it holds fifteen keys and a key
// that arrives while it is full is lost.
#include <array>
#include <cstdint>

namespace cubefall {

class KeyBuffer {
public:
    static constexpr int kCapacity = 15;

    bool empty() const { return head_ == tail_; }
    bool full() const { return next(tail_) == head_; }
    int size() const { return (tail_ + kSlots - head_) % kSlots; }

    // Adds a key; false (and nothing stored) when the buffer is full.
    bool push(std::uint16_t word);
    // The oldest key, left in place; 0 when empty.
    std::uint16_t peek() const { return empty() ? 0 : slots_[head_]; }
    // Removes and returns the oldest key; 0 when empty.
    std::uint16_t pop();
    void clear() { head_ = tail_ = 0; }

private:
    static constexpr int kSlots = kCapacity + 1;
    static int next(int i) { return (i + 1) % kSlots; }

    std::array<std::uint16_t, kSlots> slots_{};
    int head_ = 0;
    int tail_ = 0;
};

}  // namespace cubefall
