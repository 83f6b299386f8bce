// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The desktop icon's files, made from the painted icon (icon_picture.h) so
// that every size and the scalable picture show the same cubes: pixels
// averaged to any size, and the pixels as squares of an SVG picture.
#include <string>
#include <vector>

#include "screen/platform/framebuffer.h"
#include "screen/platform/palette.h"

namespace cubefall {

// The picture at size x size pixels, row by row, in the game's colours; each
// pixel is the mean of the picture's pixels it covers, in the share it covers
// them. At a whole multiple of the picture's own size every pixel is one of
// the picture's, repeated.
std::vector<Rgb> ScaleIcon(const Framebuffer& picture, int size);

// The picture as an SVG document: one square rectangle per run of pixels of
// one colour, merged into rectangles, grouped by colour, on a grid of the
// picture's own pixels so that it scales without blurring.
std::string IconSvg(const Framebuffer& picture);

}  // namespace cubefall
