#pragma once
// Writes the screen as a PNG picture in the game's sixteen colours, or with
// the cubes in the playfield's cells in the distinct ones (cube_palette.h).
#include <string>

#include "screen/platform/cube_palette.h"
#include "screen/platform/framebuffer.h"

namespace cubefall {

// False, with the reason in `error`, when the file cannot be written.
bool WritePng(const std::string& path, const Framebuffer& screen, std::string& error,
              CubeColours colours = CubeColours::kOriginal);

}  // namespace cubefall
