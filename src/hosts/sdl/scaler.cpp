// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace cubefall {

namespace {

// `a` and `b` mixed, `w` of 256 parts `b`, each of the four bytes on its own
// (whatever the surface's order of red, green and blue). The same colour
// twice stays exactly itself.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
    // The weights v and w sum to 256, so a byte's weighted sum is at most 255 * 256 = 65280. That
    // fits in 16 bits, and two bytes can share one multiplication without carrying into each
    // other. With w = 64, bytes 100 and 200 give (100 * 192 + 200 * 64) / 256 = 125.
    const std::uint32_t v = 256 - w;
    const std::uint32_t even = (((a & 0x00FF00FFu) * v + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    // The other two bytes are shifted down before the multiplication, which leaves their results
    // already in the high bytes: a mask is enough, with no shift back.
    const std::uint32_t odd = (((a >> 8) & 0x00FF00FFu) * v + ((b >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return even | odd;
}

template <typename T>
T At(const std::vector<T>& v, int i) {
    return v[static_cast<std::size_t>(i)];
}

}  // namespace

DamageRect PictureRect(int src_w, int src_h, int dst_w, int dst_h, bool whole) {
    if (src_w <= 0 || src_h <= 0) return {0, 0, 0, 0};
    if (whole) {
        const int k = std::min(dst_w / src_w, dst_h / src_h);
        // A 640 x 480 picture in a 1920 x 1080 window has k = min(3, 2) = 2 and lies at (320, 60),
        // 1280 x 960. With k below 2 the picture is fitted by its shape instead.
        if (k >= 2) return {(dst_w - k * src_w) / 2, (dst_h - k * src_h) / 2, k * src_w, k * src_h};
    }
    int w = 0, h = 0;
    // The two shapes are compared by cross-multiplying, so no rounded quotient decides the side.
    // For 640 x 480 in 1920 x 1080, 921600 >= 691200: the height is filled and the width becomes
    // 1440.
    if (static_cast<long>(dst_w) * src_h >= static_cast<long>(dst_h) * src_w) {  // bars left and right
        h = dst_h;
        w = static_cast<int>(static_cast<long>(dst_h) * src_w / src_h);
    } else {  // bars above and below
        w = dst_w;
        h = static_cast<int>(static_cast<long>(dst_w) * src_h / src_w);
    }
    return {(dst_w - w) / 2, (dst_h - h) / 2, w, h};
}

bool IsWholeEnlargement(int src_w, int src_h, const DamageRect& rect) {
    if (src_w <= 0 || src_h <= 0 || rect.w % src_w != 0 || rect.h % src_h != 0) return false;
    // The last test turns down an empty rect, whose two factors would agree at 0.
    return rect.w / src_w == rect.h / src_h && rect.w >= src_w;
}

int EnlargeFactor(int src, int dst) {
    if (src <= 0 || dst <= src) return 1;
    // Division rounded up: 640 to 1440 gives 2079 / 640 = 3, while 640 to 1280 stays at 2.
    return (dst + src - 1) / src;
}

// Fills the tables for one direction. With src_n = 2 and dst_n = 3, src becomes 0, 0, 1 and next
// becomes 0, 128, 0: the middle window pixel is half of each picture pixel.
void Scaler::Axis::map(int src_n, int dst_n) {
    const auto n = static_cast<std::size_t>(std::max(dst_n, 0));
    src.assign(n, 0);
    next.assign(n, 0);
    blends = false;
    for (int d = 0; d < dst_n; ++d) {
        int s = 0;
        std::uint16_t w = 0;
        if (dst_n < src_n) {
            // Smaller than the picture: each window pixel shows the picture
            // pixel under its centre (some are left out).
            s = static_cast<int>((2L * d + 1) * src_n / (2L * dst_n));
        } else {
            // Window pixel d covers [d * src_n, (d + 1) * src_n) in
            // picture pixels of dst_n parts each; what lies past the picture
            // pixel it starts in is the next one's share.
            const long from = static_cast<long>(d) * src_n, to = from + src_n;
            s = static_cast<int>(from / dst_n);
            const long boundary = static_cast<long>(s + 1) * dst_n;
            if (to > boundary) {
                // The share is rounded to the nearest of 256 parts, so a sliver can round to 0 and
                // leave the pixel unblended.
                const long share = ((to - boundary) * 256 + src_n / 2) / src_n;
                // Rounding can also reach 256, as with 639 parts of 640. The next picture pixel is
                // then shown alone; it exists, because the window pixel reaches into it.
                if (share >= 256) {
                    ++s;
                } else {
                    w = static_cast<std::uint16_t>(share);
                }
            }
        }
        src[static_cast<std::size_t>(d)] = s;
        next[static_cast<std::size_t>(d)] = w;
        blends = blends || w != 0;
    }
    const auto firsts = static_cast<std::size_t>(std::max(src_n, 0)) + 1;
    first_touch.assign(firsts, dst_n);
    first_from.assign(firsts, dst_n);
    // Neither index ever moves back, since the picture pixels shown only rise along the window, so
    // one pass serves every s. The example above gives first_touch 0, 1, 3 and first_from 0, 2, 3.
    int touch = 0, from = 0;
    for (int s = 0; s <= src_n; ++s) {
        while (touch < dst_n && At(src, touch) + (At(next, touch) != 0) < s) ++touch;
        while (from < dst_n && At(src, from) < s) ++from;
        first_touch[static_cast<std::size_t>(s)] = touch;
        first_from[static_cast<std::size_t>(s)] = from;
    }
}

// Must run before dest_of or paint, which index the tables built here. The axes are mapped over
// the picture's size, so their indices count from its corner and not the window's.
void Scaler::resize(int src_w, int src_h, int dst_w, int dst_h, bool whole) {
    src_w_ = src_w;
    src_h_ = src_h;
    dst_w_ = dst_w;
    dst_h_ = dst_h;
    whole_ = whole;
    picture_ = PictureRect(src_w, src_h, dst_w, dst_h, whole);
    cols_.map(src_w, picture_.w);
    rows_.map(src_h, picture_.h);
    upper_.assign(static_cast<std::size_t>(std::max(src_w, 0)) + 1, 0);
    lower_ = upper_;
}

// Starts at the first window pixel touched and ends before the first that shows only later ones,
// so blended edges are included. In the example for map, picture column 0 gives window columns 0
// and 1, and column 1 gives 1 and 2. `src` must lie within the picture.
DamageRect Scaler::dest_of(const DamageRect& src) const {
    const int x0 = At(cols_.first_touch, src.x), x1 = At(cols_.first_from, src.x + src.w);
    const int y0 = At(rows_.first_touch, src.y), y1 = At(rows_.first_from, src.y + src.h);
    return {picture_.x + x0, picture_.y + y0, x1 - x0, y1 - y0};
}

void Scaler::paint(const std::uint8_t* src, const std::uint32_t palette[16], const std::uint32_t cell_palette[16],
                   const CellArea& cells, std::uint8_t* dst, int pitch, const DamageRect& dest) const {
    // A shrunk picture leaves some pixels out, so dest_of can return an empty rect; paint_blended
    // needs at least one column to look up.
    if (dest.w <= 0 || dest.h <= 0) return;
    if (blends())
        paint_blended(src, palette, cell_palette, cells, dst, pitch, dest);
    else
        paint_nearest(src, palette, cell_palette, cells, dst, pitch, dest);
}

void Scaler::paint_nearest(const std::uint8_t* src, const std::uint32_t palette[16],
                           const std::uint32_t cell_palette[16], const CellArea& cells, std::uint8_t* dst, int pitch,
                           const DamageRect& dest) const {
    const int px0 = dest.x - picture_.x;
    const int* cols = cols_.src.data() + px0;
    // The span of dest's columns that shows the cells' columns.
    int c0 = dest.w, c1 = dest.w;
    if (cells.w > 0 && cells.h > 0 && cell_palette != palette) {
        const auto at = [&](int s) {
            // The clamp keeps cells that reach past the picture inside the table, whose last index
            // is src_w_.
            return At(cols_.first_from, std::clamp(s, 0, src_w_)) - px0;
        };
        c0 = std::clamp(at(cells.x), 0, dest.w);
        c1 = std::clamp(at(cells.x + cells.w), c0, dest.w);
    }
    for (int wy = dest.y; wy < dest.y + dest.h; ++wy) {
        const int py = wy - picture_.y;
        const int sy = At(rows_.src, py);
        auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(wy) * pitch) + dest.x;
        // The first row of dest is never copied: the row above it was not painted by this call.
        if (wy > dest.y && At(rows_.src, py - 1) == sy) {
            // An enlarged row repeats the one above it.
            std::memcpy(out, reinterpret_cast<const std::uint8_t*>(out) - pitch, static_cast<std::size_t>(dest.w) * 4);
            continue;
        }
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(sy) * src_w_;
        if (sy < cells.y || sy >= cells.y + cells.h) {
            for (int i = 0; i < dest.w; ++i) out[i] = palette[row[cols[i]] & 0x0F];
            continue;
        }
        for (int i = 0; i < c0; ++i) out[i] = palette[row[cols[i]] & 0x0F];
        for (int i = c0; i < c1; ++i) out[i] = cell_palette[row[cols[i]] & 0x0F];
        for (int i = c1; i < dest.w; ++i) out[i] = palette[row[cols[i]] & 0x0F];
    }
}

void Scaler::paint_blended(const std::uint8_t* src, const std::uint32_t palette[16],
                           const std::uint32_t cell_palette[16], const CellArea& cells, std::uint8_t* dst, int pitch,
                           const DamageRect& dest) const {
    const int px0 = dest.x - picture_.x, px1 = px0 + dest.w;
    // The picture's columns that dest shows any of.
    const int c_lo = At(cols_.src, px0);
    // A last column that blends also needs the picture column after it.
    const int c_hi = At(cols_.src, px1 - 1) + (At(cols_.next, px1 - 1) != 0);
    const bool own_cells = cells.w > 0 && cells.h > 0 && cell_palette != palette;
    // Each pixel takes its palette before any mixing, so at the border of the cells the blend is
    // between colours of both palettes.
    const auto colours = [&](int sy, std::vector<std::uint32_t>& out) {
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(sy) * src_w_;
        const bool cell_row = own_cells && sy >= cells.y && sy < cells.y + cells.h;
        for (int c = c_lo; c <= c_hi; ++c) {
            const bool cell = cell_row && c >= cells.x && c < cells.x + cells.w;
            out[static_cast<std::size_t>(c - c_lo)] = (cell ? cell_palette : palette)[row[c] & 0x0F];
        }
    };
    int pure_row = -1;  // the picture row the window row above showed alone
    for (int wy = dest.y; wy < dest.y + dest.h; ++wy) {
        const int py = wy - picture_.y;
        const int sy = At(rows_.src, py);
        const std::uint32_t wv = At(rows_.next, py);
        auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(wy) * pitch) + dest.x;
        if (wv == 0 && sy == pure_row) {
            // A window row inside one picture row repeats the one above it.
            std::memcpy(out, reinterpret_cast<const std::uint8_t*>(out) - pitch, static_cast<std::size_t>(dest.w) * 4);
            continue;
        }
        // Rows are mixed first, once per picture column, and columns afterwards, so a window pixel
        // on a corner blends four picture pixels. upper_ and lower_ are shared by all paints of
        // this Scaler, so two must not run at once.
        colours(sy, upper_);
        if (wv != 0) {
            colours(sy + 1, lower_);
            for (int c = 0; c <= c_hi - c_lo; ++c) {
                auto& u = upper_[static_cast<std::size_t>(c)];
                u = Mix(u, lower_[static_cast<std::size_t>(c)], wv);
            }
        }
        // A blended row must not be repeated, so it resets this to -1, which matches no picture
        // row.
        pure_row = wv == 0 ? sy : -1;
        for (int d = px0; d < px1; ++d) {
            const auto c = static_cast<std::size_t>(At(cols_.src, d) - c_lo);
            const std::uint32_t wh = At(cols_.next, d);
            // c + 1 is read only where there is a share of it, which keeps it within the columns
            // filled up to c_hi.
            out[d - px0] = wh == 0 ? upper_[c] : Mix(upper_[c], upper_[c + 1], wh);
        }
    }
}

}  // namespace cubefall
