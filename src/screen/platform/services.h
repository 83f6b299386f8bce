// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keyboard, speaker, clock, quit and random-number services.
#include <cstdint>

namespace cubefall {

// bioskey(1): the oldest waiting key word, left waiting, or 0 when none is.
// bioskey(0): waits for a key, removes it and returns its word.
// Key words hold the scan code in the high byte, the character in the low.
int bioskey(int cmd);

void sound(unsigned hz);  // a continuous tone until nosound()
void nosound();
void delay(unsigned ms);
// The clock's current time in seconds.
std::uint32_t time();
// Whether a quit from outside (the window closed, a signal) waits to reach
// the game: see Host::quit_pending.
bool quit_pending();

// Random numbers 0 to 32767 from a fixed generator, so that a game replays the
// same from the same seed on every machine.
int rand();
void srand(unsigned seed);

}  // namespace cubefall
