// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One program's services on the headless host, active for the machine's
// lifetime, with the program-wide variables as a fresh program has them; in
// graphics mode unless told otherwise.
#include "headless/headless_host.h"
#include "screen/platform/framebuffer.h"
#include "screen/platform/platform.h"

namespace cubefall::testing {

// The headless host's options with a screen of `mode`.
HeadlessOptions ScreenOptions(ScreenMode mode = {640, 480});

struct Machine {
    explicit Machine(HeadlessOptions options = ScreenOptions(), bool graphics = true);
    const Framebuffer& screen() const { return *platform.screen; }

    HeadlessHost host;
    Platform platform;
    ActivePlatform active;
};

}  // namespace cubefall::testing
