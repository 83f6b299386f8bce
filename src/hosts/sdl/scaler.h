// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The picture enlarged into the window's own pixels, for the presenter that
// paints the window's surface itself.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hosts/sdl/damage.h"
#include "screen/platform/cube_palette.h"

namespace cubefall {

// The enlargement of a picture into a window: as large as the window allows
// at the picture's shape, centred between black bars (rounded down as SDL's
// logical size does), each window pixel showing the picture pixel under its
// centre.
class Scaler {
public:
    void resize(int src_w, int src_h, int dst_w, int dst_h);
    int dst_w() const { return dst_w_; }
    int dst_h() const { return dst_h_; }
    // Where the picture lies in the window.
    const DamageRect& picture() const { return picture_; }
    // The window pixels that show the picture pixels of `src`.
    DamageRect dest_of(const DamageRect& src) const;
    // Paints the window pixels of `dest` (a part of picture()) from `src`,
    // a picture of palette indices, into `dst` (`pitch` bytes a row).
    void paint(const std::uint8_t* src, const std::uint32_t palette[16], std::uint8_t* dst, int pitch,
               const DamageRect& dest) const {
        paint(src, palette, palette, CellArea{0, 0, 0, 0}, dst, pitch, dest);
    }
    // The same, with the picture pixels of `cells` shown in `cell_palette`.
    void paint(const std::uint8_t* src, const std::uint32_t palette[16], const std::uint32_t cell_palette[16],
               const CellArea& cells, std::uint8_t* dst, int pitch, const DamageRect& dest) const;

private:
    int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
    DamageRect picture_{0, 0, 0, 0};
    std::vector<int> col_src_, row_src_;      // per window pixel of the picture
    std::vector<int> first_col_, first_row_;  // per picture pixel (and one past)
};

}  // namespace cubefall
