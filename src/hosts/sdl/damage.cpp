// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/damage.h"

#include <algorithm>

namespace cubefall {

// Each row starts with the inverted span [width, 0), so add_row can widen it with a plain min and
// max and needs no case for a row's first span.
void Damage::reset(int width, int height) {
    width_ = width;
    height_ = height;
    x0_.assign(static_cast<std::size_t>(height), width);
    x1_.assign(static_cast<std::size_t>(height), 0);
    first_ = 0;
    last_ = -1;
}

// A span is clipped to the picture first: at width 10, [-3, 4) becomes [0, 4), while [10, 12)
// becomes [10, 10) and is dropped.
void Damage::add_row(int y, int x0, int x1) {
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (y < 0 || y >= height_ || x0 >= x1) return;
    auto& a = x0_[static_cast<std::size_t>(y)];
    auto& b = x1_[static_cast<std::size_t>(y)];
    a = std::min(a, x0);
    b = std::max(b, x1);
    // This has to be asked before the bounds move: first_ rests at 0 while empty, so a min with a
    // first row of 5 would give rows 0 to 5.
    if (empty()) {
        first_ = last_ = y;
    } else {
        first_ = std::min(first_, y);
        last_ = std::max(last_, y);
    }
}

void Damage::merge(const Damage& other) {
    if (other.empty()) return;
    for (int y = other.first_; y <= other.last_; ++y) add_row(y, other.x0(y), other.x1(y));
}

void Damage::clear() {
    if (empty()) return;
    std::fill(x0_.begin() + first_, x0_.begin() + last_ + 1, width_);
    std::fill(x1_.begin() + first_, x1_.begin() + last_ + 1, 0);
    first_ = 0;
    last_ = -1;
}

std::vector<DamageRect> Damage::rects() const {
    std::vector<DamageRect> out;
    if (empty()) return out;
    int y = first_;
    while (y <= last_) {
        if (x0(y) >= x1(y)) {
            ++y;
            continue;
        }
        int a = x0(y), b = x1(y), end = y;
        // Rows 3 with [2, 5) and 4 with [7, 9) become one rectangle {2, 3, 7, 2}: 14 pixels for 5
        // changed ones.
        while (end + 1 <= last_ && x0(end + 1) < x1(end + 1)) {
            ++end;
            a = std::min(a, x0(end));
            b = std::max(b, x1(end));
        }
        out.push_back({a, y, b - a, end - y + 1});
        y = end + 1;
    }
    return out;
}

long Damage::area() const {
    long n = 0;
    for (const DamageRect& r : rects()) n += static_cast<long>(r.w) * r.h;
    return n;
}

}  // namespace cubefall
