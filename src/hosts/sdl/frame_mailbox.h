#pragma once
// The screen on its way from the game's thread to the window's: only the
// rows that changed are handed over, and the window is told which, so that
// showing a fall step or a key's effect costs the few rows it touched rather
// than the whole picture.
#include <cstdint>
#include <mutex>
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
    void add_all();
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
