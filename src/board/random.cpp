// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/random.h"

#include <cstdint>

#include "screen/platform/services.h"

namespace cubefall {

// Scales the draw instead of taking a remainder: with n = 6, a draw of 16384 gives 98304 / 32768 =
// 3.
int random(int n) { return static_cast<int>((static_cast<std::int32_t>(rand()) * n) / 32768); }

void randomize() { srand(static_cast<unsigned>(time())); }

}  // namespace cubefall
