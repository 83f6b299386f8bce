// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What changed in a picture since it was last shown, row by row, so that a
// fall step or a key's effect costs the few rows it touched rather than the
// whole picture.
#include <cstddef>
#include <vector>

namespace cubefall {

struct DamageRect {
    int x, y, w, h;
    bool operator==(const DamageRect&) const = default;
};

// The part of a picture that changed: for each row the span of columns,
// [x0, x1), that differ; an empty span where the row is the same.
class Damage {
public:
    void reset(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    void add_row(int y, int x0, int x1);
    void merge(const Damage& other);
    void clear();
    bool empty() const { return first_ > last_; }
    int x0(int y) const { return x0_[static_cast<std::size_t>(y)]; }
    int x1(int y) const { return x1_[static_cast<std::size_t>(y)]; }
    int first_row() const { return first_; }
    int last_row() const { return last_; }

    // Rectangles that cover the damage: each run of consecutive changed rows
    // with the union of their spans. A fall step or a moved piece is one.
    std::vector<DamageRect> rects() const;
    // Pixels inside those rectangles.
    long area() const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<int> x0_, x1_;
    int first_ = 0, last_ = -1;
};

}  // namespace cubefall
