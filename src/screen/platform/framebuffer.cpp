#include "screen/platform/framebuffer.h"

#include <algorithm>
#include <stdexcept>

namespace cubefall {

Framebuffer::Framebuffer(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, 0) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("screen size must be positive");
}

std::uint8_t Framebuffer::at(int x, int y) const {
    if (!inside(x, y)) return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Framebuffer::set(int x, int y, std::uint8_t colour) {
    if (!inside(x, y)) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
    ++generation_;
}

void Framebuffer::fill(int x1, int y1, int x2, int y2, std::uint8_t colour) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, width_ - 1);
    y2 = std::min(y2, height_ - 1);
    if (x1 > x2 || y1 > y2) return;
    for (int y = y1; y <= y2; ++y) {
        auto row = pixels_.begin() + static_cast<std::ptrdiff_t>(y) * width_;
        std::fill(row + x1, row + x2 + 1, colour);
    }
    ++generation_;
}

void Framebuffer::clear(std::uint8_t colour) {
    std::fill(pixels_.begin(), pixels_.end(), colour);
    ++generation_;
}

}  // namespace cubefall
