// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/frame_mailbox.h"

#include <cstring>

namespace cubefall {

void FrameMailbox::reset(int width, int height) {
    width_ = width;
    height_ = height;
    const std::size_t size = static_cast<std::size_t>(width) * height;
    last_.assign(size, 0);
    shared_.assign(size, 0);
    std::lock_guard<std::mutex> lock(mutex_);
    shared_damage_.reset(width, height);
    shared_number_ = 0;
    published_count_ = 0;
}

// The comparison runs against last_, which belongs to this thread, so the lock is held only while
// the changed spans are copied.
bool FrameMailbox::publish(const std::uint8_t* pixels, bool everything) {
    changed_rows_.clear();
    changed_x0_.clear();
    changed_x1_.clear();
    const auto w = static_cast<std::size_t>(width_);
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* now = pixels + y * w;
        std::uint8_t* was = last_.data() + y * w;
        if (!everything && std::memcmp(now, was, w) == 0) continue;
        std::size_t a = 0, b = w;
        // The row is known to differ here, so both scans stop at a differing byte without a bounds
        // check: 1 1 1 1 turning into 1 2 3 1 gives [1, 3).
        if (!everything) {
            while (now[a] == was[a]) ++a;
            while (now[b - 1] == was[b - 1]) --b;
        }
        std::memcpy(was + a, now + a, b - a);
        changed_rows_.push_back(y);
        changed_x0_.push_back(static_cast<int>(a));
        changed_x1_.push_back(static_cast<int>(b));
    }
    if (changed_rows_.empty()) return false;
    ++published_count_;
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < changed_rows_.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(changed_rows_[i]) * w + changed_x0_[i];
        std::memcpy(shared_.data() + at, last_.data() + at, static_cast<std::size_t>(changed_x1_[i] - changed_x0_[i]));
        // Spans pile up until take() clears them, so pictures published in between are skipped but
        // their changes are not lost.
        shared_damage_.add_row(changed_rows_[i], changed_x0_[i], changed_x1_[i]);
    }
    shared_number_ = published_count_;
    return true;
}

std::uint64_t FrameMailbox::take(std::vector<std::uint8_t>& shown, Damage& damage) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count is raised before it is shared, so a picture's number is at least 1 and 0 is free
    // to mean nothing new.
    if (shared_damage_.empty()) return 0;
    const auto w = static_cast<std::size_t>(width_);
    for (int y = shared_damage_.first_row(); y <= shared_damage_.last_row(); ++y) {
        const int a = shared_damage_.x0(y), b = shared_damage_.x1(y);
        if (a >= b) continue;
        const std::size_t at = static_cast<std::size_t>(y) * w + a;
        // A span may cover unchanged pixels too; shared_ holds the whole latest picture, so
        // copying them does no harm. Rows outside the damage are not written, so `shown` must
        // still hold what the previous take left there.
        std::memcpy(shown.data() + at, shared_.data() + at, static_cast<std::size_t>(b - a));
    }
    damage.merge(shared_damage_);
    shared_damage_.clear();
    return shared_number_;
}

}  // namespace cubefall
