// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/services.h"

#include "screen/platform/platform.h"

namespace cubefall {

// Carries the game's keyboard, speaker, clock and quit calls to the active platform's host; key
// words pass through the platform's key buffer, which the host fills, and the random state lives
// beside it.
int bioskey(int cmd) {
    Platform& p = platform();
    p.host.pump_keys(p.keys);
    switch (cmd) {
        case 0:
            if (p.keys.empty()) p.host.wait_for_key(p.keys);
            return p.keys.pop();
        case 1: return p.keys.peek();
        default: return 0;  // no shift state to report
    }
}

void sound(unsigned hz) { platform().host.tone(hz); }
void nosound() { platform().host.tone(0); }
void delay(unsigned ms) { platform().host.delay(ms); }
std::uint32_t time() { return platform().host.seconds(); }
bool quit_pending() { return platform().host.quit_pending(); }

int rand() {
    std::uint32_t& s = platform().random_state;
    s = s * 1103515245u + 12345u;
    // From state 1 the step gives 1103527590, and 1103527590 / 65536 is 16838, already below
    // 32768.
    return static_cast<int>((s / 65536u) % 32768u);
}

void srand(unsigned seed) { platform().random_state = seed; }

}  // namespace cubefall
