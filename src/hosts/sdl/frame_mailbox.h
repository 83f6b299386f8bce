// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The screen on its way from the game's thread to the window's: only the
// rows that changed are handed over, and the window is told which, so that
// showing a fall step or a key's effect costs the few rows it touched rather
// than the whole picture.
#include <cstdint>
#include <mutex>
#include <vector>

#include "hosts/sdl/damage.h"

namespace cubefall {

class FrameMailbox {
public:
    // Before the game starts: pictures of `width` x `height` palette indices.
    void reset(int width, int height);

    // The game's thread: hands over the rows of `pixels` that differ from
    // the picture handed over last (all of it with `everything`). Returns
    // whether there was anything to hand over.
    bool publish(const std::uint8_t* pixels, bool everything = false);
    // How many pictures have been handed over so far (the game's thread).
    std::uint64_t published() const { return published_count_; }

    // The window's thread: brings `shown` (width x height) up to the latest
    // picture handed over and adds what changed to `damage`. Returns the
    // number of that picture, or 0 when nothing new has come since last time.
    std::uint64_t take(std::vector<std::uint8_t>& shown, Damage& damage);

private:
    int width_ = 0;
    int height_ = 0;

    // The game's thread: the picture as last handed over, and scratch spans.
    std::vector<std::uint8_t> last_;
    std::vector<int> changed_rows_, changed_x0_, changed_x1_;
    std::uint64_t published_count_ = 0;

    std::mutex mutex_;
    std::vector<std::uint8_t> shared_;
    Damage shared_damage_;
    std::uint64_t shared_number_ = 0;
};

}  // namespace cubefall
