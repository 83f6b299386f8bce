// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Small recordings of seed 7, whose pieces fall as they come when no key
// moves them: two lines of three go at about 101 s and 114 s (10 points),
// and a piece cannot enter at 154.1 s, where the game waits for a key.
#include <string>

namespace cubefall::table::testing {

inline const std::string kStart = "# cubefall test\nscreen vga\nseed 7\nrecord 0\n";
// Over at 154.1 s with 10 points; Esc ends the wait after it.
inline const std::string kWhole = kStart + "key 160000 011b\n";
// Quit by Esc at 120 s, after both lines: the 10 points count.
inline const std::string kQuit = kStart + "key 120000 esc\n";

}  // namespace cubefall::table::testing
