// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/key_buffer.h"

namespace cubefall {

// Works the key ring: push writes at tail_, pop reads at head_, and both wrap from slot 15 to 0.
bool KeyBuffer::push(std::uint16_t word) {
    if (full()) return false;
    slots_[tail_] = word;
    tail_ = next(tail_);
    return true;
}

std::uint16_t KeyBuffer::pop() {
    if (empty()) return 0;
    std::uint16_t word = slots_[head_];
    head_ = next(head_);
    return word;
}

}  // namespace cubefall
