// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The screen's memory: one palette index per pixel. Drawing never leaves it,
// and every write bumps a generation counter so a host can tell when the
// picture has changed without comparing pixels.
#include <cstdint>
#include <vector>

namespace cubefall {

class Framebuffer {
public:
    Framebuffer(int width, int height);
    // The same in the memory of an earlier screen (whatever it holds): the
    // new screen starts all black, as a fresh one does, without asking the
    // system for fresh pages.
    Framebuffer(int width, int height, std::vector<std::uint8_t> memory);
    // Hands the memory over for a later screen; this one is left empty, with
    // no pixel on it.
    std::vector<std::uint8_t> take_memory() &&;

    int width() const { return width_; }
    int height() const { return height_; }

    // The colour at a pixel; 0 for any point off the screen. (Inline: the
    // rules read the board through it thousands of times a piece.)
    std::uint8_t at(int x, int y) const { return inside(x, y) ? pixels_[static_cast<std::size_t>(y) * width_ + x] : 0; }
    void set(int x, int y, std::uint8_t colour) {  // ignored off the screen
        if (!inside(x, y)) return;
        pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
        mark(y, y, x, x);
        ++generation_;
    }
    // Sets the pixels of one row of an 8-pixel-wide glyph: bit 7 of `bits` is
    // the pixel at x, bit 0 the one at x + 7; clipped to the screen.
    void plot8(int x, int y, std::uint8_t bits, std::uint8_t colour);
    // Fills the rectangle between two corners given in either order, clipped.
    void fill(int x1, int y1, int x2, int y2, std::uint8_t colour);
    void clear(std::uint8_t colour);

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::uint64_t generation() const { return generation_; }

    // Where the screen was drawn on since it was made (all black) or since
    // forget_drawn(): in each band of kBandRows rows (band y / kBandRows),
    // the columns from x1 to x2 (none when x1 > x2). Every other pixel is as
    // it was then, so a checker that has seen the screen then need look at
    // these alone. (Bands, not rows: a cube's bevel is a few dozen bars of
    // up to 26 rows, and a mark per row would cost as much as the drawing.)
    static constexpr int kBandRows = 16;
    struct Span {
        int x1, x2;
    };
    const std::vector<Span>& drawn() const { return drawn_; }
    // Whether drawn() still counts from the black screen this one was made as.
    bool drawn_since_made() const { return !forgot_drawn_; }
    void forget_drawn();

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    void mark(int y1, int y2, int x1, int x2) {  // on the screen, y1 <= y2, x1 <= x2
        Span* s = drawn_.data() + y1 / kBandRows;
        for (Span* last = drawn_.data() + y2 / kBandRows; s <= last; ++s) {
            if (x1 < s->x1) s->x1 = x1;
            if (x2 > s->x2) s->x2 = x2;
        }
    }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t generation_ = 0;
    std::vector<Span> drawn_;
    bool forgot_drawn_ = false;
};

}  // namespace cubefall
