// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/framebuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace cubefall {

Framebuffer::Framebuffer(int width, int height) : Framebuffer(width, height, {}) {}

Framebuffer::Framebuffer(int width, int height, std::vector<std::uint8_t> memory)
    : width_(width), height_(height), pixels_(std::move(memory)) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("screen size must be positive");
    pixels_.assign(static_cast<std::size_t>(width) * height, 0);
    forget_drawn();
    forgot_drawn_ = false;
}

void Framebuffer::forget_drawn() {
    drawn_.assign(static_cast<std::size_t>((height_ + kBandRows - 1) / kBandRows), Span{width_, -1});
    forgot_drawn_ = true;
}

std::vector<std::uint8_t> Framebuffer::take_memory() && {
    width_ = height_ = 0;
    return std::move(pixels_);
}

namespace {

// One colour over `n` bytes. The cubes' bevels and cells are short spans
// (1 to 26 pixels), for which a call to memset costs more than the stores:
// overlapping word stores do them in two to four moves.
inline void FillSpan(std::uint8_t* p, std::size_t n, std::uint8_t colour) {
    if (n >= 64) {
        std::memset(p, colour, n);
        return;
    }
    const std::uint64_t v = 0x0101010101010101ull * colour;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 <= n; i += 8) std::memcpy(p + i, &v, 8);
        std::memcpy(p + n - 8, &v, 8);
    } else if (n >= 4) {
        std::memcpy(p, &v, 4);
        std::memcpy(p + n - 4, &v, 4);
    } else if (n >= 2) {
        std::memcpy(p, &v, 2);
        std::memcpy(p + n - 2, &v, 2);
    } else if (n == 1) {
        *p = colour;
    }
}

}  // namespace

namespace {

// For each row of eight glyph bits, the byte mask of the pixels it sets:
// bit 7 (the leftmost pixel) is the lowest byte in memory.
constexpr std::array<std::uint64_t, 256> MakeGlyphMasks() {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned col = 0; col < 8; ++col)
            if ((bits & (0x80u >> col)) != 0) masks[bits] |= 0xFFull << (8 * col);
    return masks;
}
constexpr std::array<std::uint64_t, 256> kGlyphMasks = MakeGlyphMasks();

}  // namespace

void Framebuffer::plot8(int x, int y, std::uint8_t bits, std::uint8_t colour) {
    if (bits == 0 || y < 0 || y >= height_) return;
    std::uint8_t* row = pixels_.data() + static_cast<std::size_t>(y) * width_;
    if (x >= 0 && x + 8 <= width_) {
        mark(y, y, x, x + 7);
        // The eight pixels at once: the glyph's in the colour, the rest kept.
        static_assert(std::endian::native == std::endian::little);
        const std::uint64_t mask = kGlyphMasks[bits];
        std::uint64_t v;
        std::memcpy(&v, row + x, 8);
        v = (v & ~mask) | (0x0101010101010101ull * colour & mask);
        std::memcpy(row + x, &v, 8);
    } else {
        for (int col = 0; col < 8; ++col) {
            const int px = x + col;
            if ((bits & (0x80 >> col)) != 0 && px >= 0 && px < width_) {
                row[px] = colour;
                mark(y, y, px, px);
            }
        }
    }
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
    const std::size_t stride = static_cast<std::size_t>(width_);
    std::uint8_t* p = pixels_.data() + static_cast<std::size_t>(y1) * stride + x1;
    const auto n = static_cast<std::size_t>(x2 - x1 + 1);
    if (n == 1) {  // a vertical line
        for (int y = y1; y <= y2; ++y, p += stride) *p = colour;
    } else {
        for (int y = y1; y <= y2; ++y, p += stride) FillSpan(p, n, colour);
    }
    mark(y1, y2, x1, x2);
    ++generation_;
}

void Framebuffer::clear(std::uint8_t colour) {
    std::fill(pixels_.begin(), pixels_.end(), colour);
    if (height_ > 0) mark(0, height_ - 1, 0, width_ - 1);
    ++generation_;
}

}  // namespace cubefall
