// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/scaler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace cubefall {

// Works out the picture's place and the lookup tables that dest_of and paint index, so it has to
// run before them and again whenever a size changes.
void Scaler::resize(int src_w, int src_h, int dst_w, int dst_h) {
    src_w_ = src_w;
    src_h_ = src_h;
    dst_w_ = dst_w;
    dst_h_ = dst_h;
    int w = 0, h = 0;
    // Compares the two shapes by cross-multiplying, which avoids fractions. For a 640 x 480
    // picture in a 1000 x 600 window, 480000 >= 384000, so the height is filled, w is 800 and a
    // bar of 100 lies on each side.
    if (static_cast<long>(dst_w) * src_h >= static_cast<long>(dst_h) * src_w) {  // bars left and right
        h = dst_h;
        w = static_cast<int>(static_cast<long>(dst_h) * src_w / src_h);
    } else {  // bars above and below
        w = dst_w;
        h = static_cast<int>(static_cast<long>(dst_w) * src_h / src_w);
    }
    picture_ = {(dst_w - w) / 2, (dst_h - h) / 2, w, h};
    auto map = [](int src, int dst, std::vector<int>& of_dst, std::vector<int>& first) {
        of_dst.resize(static_cast<std::size_t>(dst));
        // The centre of d is d + 1/2, doubled here to stay in whole numbers: 2 picture pixels over
        // 5 window pixels give 0 0 1 1 1, and first becomes 0 2 5.
        for (int d = 0; d < dst; ++d)
            of_dst[static_cast<std::size_t>(d)] = static_cast<int>((2L * d + 1) * src / (2L * dst));
        first.assign(static_cast<std::size_t>(src) + 1, dst);
        for (int d = dst - 1; d >= 0; --d) first[static_cast<std::size_t>(of_dst[static_cast<std::size_t>(d)])] = d;
        // In a shrunk picture, a pixel that no window pixel shows takes the start of the next one,
        // which makes its span empty: 4 onto 2 gives 0 0 1 1 2.
        for (int s = src - 1; s >= 0; --s)
            first[static_cast<std::size_t>(s)] =
                std::min(first[static_cast<std::size_t>(s)], first[static_cast<std::size_t>(s) + 1]);
    };
    map(src_w, w, col_src_, first_col_);
    map(src_h, h, row_src_, first_row_);
}

DamageRect Scaler::dest_of(const DamageRect& src) const {
    const auto at = [](const std::vector<int>& v, int i) {
        return v[static_cast<std::size_t>(i)];
    };
    // The extra last entry of each table gives a rectangle that touches the far edge its end.
    const int x0 = at(first_col_, src.x), x1 = at(first_col_, src.x + src.w);
    const int y0 = at(first_row_, src.y), y1 = at(first_row_, src.y + src.h);
    return {picture_.x + x0, picture_.y + y0, x1 - x0, y1 - y0};
}

void Scaler::paint(const std::uint8_t* src, const std::uint32_t palette[16], const std::uint32_t cell_palette[16],
                   const CellArea& cells, std::uint8_t* dst, int pitch, const DamageRect& dest) const {
    const int px0 = dest.x - picture_.x;
    const int* cols = col_src_.data() + px0;
    // The span of dest's columns that shows the cells' columns.
    int c0 = dest.w, c1 = dest.w;
    // Without cells to recolour, both bounds stay at dest.w and no column is taken from
    // cell_palette.
    if (cells.w > 0 && cells.h > 0 && cell_palette != palette) {
        const auto at = [&](int s) {
            return first_col_[static_cast<std::size_t>(std::clamp(s, 0, src_w_))] - px0;
        };
        c0 = std::clamp(at(cells.x), 0, dest.w);
        c1 = std::clamp(at(cells.x + cells.w), c0, dest.w);
    }
    for (int wy = dest.y; wy < dest.y + dest.h; ++wy) {
        const int py = wy - picture_.y;
        const int sy = row_src_[static_cast<std::size_t>(py)];
        auto* out = reinterpret_cast<std::uint32_t*>(dst + static_cast<std::ptrdiff_t>(wy) * pitch) + dest.x;
        // The first row of dest is painted from src even when it repeats, since the row above it
        // lies outside dest and may show an older picture.
        if (wy > dest.y && row_src_[static_cast<std::size_t>(py) - 1] == sy) {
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

}  // namespace cubefall
