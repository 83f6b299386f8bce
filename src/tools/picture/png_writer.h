// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Writes the screen as a PNG picture in the game's sixteen colours, or with
// the cubes in the playfield's cells in the distinct ones (cube_palette.h).
#include <string>
#include <vector>

#include "screen/platform/cube_palette.h"
#include "screen/platform/framebuffer.h"
#include "screen/platform/palette.h"

namespace cubefall {

// False, with the reason in `error`, when the file cannot be written.
bool WritePng(const std::string& path, const Framebuffer& screen, std::string& error,
              CubeColours colours = CubeColours::kOriginal);

// A picture of any colours, `pixels` row by row (the desktop icon at sizes
// that are no whole multiple of its own). False, with the reason, as above.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<Rgb>& pixels, std::string& error);

}  // namespace cubefall
