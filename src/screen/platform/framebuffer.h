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
    std::uint8_t at(int x, int y) const {
        return inside(x, y) ? pixels_[static_cast<std::size_t>(y) * width_ + x] : 0;
    }
    void set(int x, int y, std::uint8_t colour) {  // ignored off the screen
        if (!inside(x, y)) return;
        pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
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

private:
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::uint64_t generation_ = 0;
};

}  // namespace cubefall
