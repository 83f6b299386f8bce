#pragma once
// Writes the screen as a PNG picture in the game's sixteen colours.
#include <string>

#include "screen/platform/framebuffer.h"

namespace cubefall {

// False, with the reason in `error`, when the file cannot be written.
bool WritePng(const std::string& path, const Framebuffer& screen, std::string& error);

}  // namespace cubefall
