// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The record check at the end of a game: a score that beats the record file
// replaces it and is announced on a cleared screen with a fanfare.

namespace cubefall {

void Result();

}  // namespace cubefall
