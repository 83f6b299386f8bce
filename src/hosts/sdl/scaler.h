// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The picture enlarged into the window's own pixels, for the presenter that
// paints the window's surface itself, and where in the window the picture
// lies, for both presenters.
//
// At a whole enlargement every pixel of the game is a square of the same
// size. At any other, an even nearest-neighbour enlargement cannot be had:
// some strokes would come out a window pixel wider than others. So the
// picture is enlarged by the whole factor just above, and that brought down
// to the size wanted by averaging what each window pixel covers: every
// stroke keeps its width, as exactly as the window's pixels can show it, and
// only the one window pixel an edge falls in is a blend of the two colours.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hosts/sdl/damage.h"
#include "screen/platform/cube_palette.h"

namespace cubefall {

// How the picture fills a fullscreen window: at the largest whole
// enlargement, centred on black (the sharpest), or as large as the screen
// allows at the picture's shape.
enum class FullscreenScale { kWhole, kFill };

// Where a `src_w` x `src_h` picture lies in a `dst_w` x `dst_h` window: as
// large as the window allows at the picture's shape, centred between black
// bars, its size rounded down (as SDL's logical size does). `whole`: at the
// largest whole enlargement that fits instead, if that is 2 or more.
DamageRect PictureRect(int src_w, int src_h, int dst_w, int dst_h, bool whole);

// Whether `rect` shows a `src_w` x `src_h` picture at a whole enlargement.
bool IsWholeEnlargement(int src_w, int src_h, const DamageRect& rect);

// The whole factor just above the enlargement from `src` to `dst` pixels
// (the factor itself when it is whole), the size the picture is enlarged to
// before it is brought down to `dst`.
int EnlargeFactor(int src, int dst);

class Scaler {
public:
    // `whole` as for PictureRect.
    void resize(int src_w, int src_h, int dst_w, int dst_h, bool whole = false);
    int dst_w() const { return dst_w_; }
    int dst_h() const { return dst_h_; }
    bool whole() const { return whole_; }
    // Where the picture lies in the window.
    const DamageRect& picture() const { return picture_; }
    // Whether some window pixels blend two picture pixels (the enlargement
    // is not whole).
    bool blends() const { return cols_.blends || rows_.blends; }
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
    // One direction of the enlargement: for each window pixel of the
    // picture, the picture pixel it shows and how much of the next one it
    // covers (of 256); for each picture pixel (and one past), the first
    // window pixel that shows any of it, and the first that shows it or a
    // later one alone.
    struct Axis {
        std::vector<int> src;
        std::vector<std::uint16_t> next;
        std::vector<int> first_touch, first_from;
        bool blends = false;
        void map(int src_n, int dst_n);
    };
    void paint_nearest(const std::uint8_t* src, const std::uint32_t palette[16], const std::uint32_t cell_palette[16],
                       const CellArea& cells, std::uint8_t* dst, int pitch, const DamageRect& dest) const;
    void paint_blended(const std::uint8_t* src, const std::uint32_t palette[16], const std::uint32_t cell_palette[16],
                       const CellArea& cells, std::uint8_t* dst, int pitch, const DamageRect& dest) const;

    int src_w_ = 0, src_h_ = 0, dst_w_ = 0, dst_h_ = 0;
    bool whole_ = false;
    DamageRect picture_{0, 0, 0, 0};
    Axis cols_, rows_;
    mutable std::vector<std::uint32_t> upper_, lower_;  // a blended paint's picture rows in colour
};

}  // namespace cubefall
