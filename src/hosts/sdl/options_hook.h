// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the screen between games opens the window's options (O, F3): the
// options screen is the host's own, and comes back to the screen between
// games when it is left.
namespace cubefall {

class SdlHost;

// The game's thread, between games.
void open_options(SdlHost& host);

}  // namespace cubefall
