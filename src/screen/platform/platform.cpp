// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/platform.h"

#include <iostream>
#include <stdexcept>

namespace cubefall {

namespace detail {
// Holds the pointer behind platform() and prints held-back lines. Nested ActivePlatform objects
// must end in reverse order, since each restores the pointer it found.
Platform* active_platform = nullptr;
void NoActivePlatform() { throw std::logic_error("no platform is active"); }
}  // namespace detail

Platform::~Platform() { flush_deferred_messages(); }

void Platform::flush_deferred_messages() {
    for (const auto& line : deferred_messages) std::cerr << line << '\n';
    std::cerr.flush();
    // Emptied so that the destructor's flush repeats nothing closegraph printed.
    deferred_messages.clear();
}

ActivePlatform::ActivePlatform(Platform& p) : previous_(detail::active_platform) { detail::active_platform = &p; }
ActivePlatform::~ActivePlatform() { detail::active_platform = previous_; }

}  // namespace cubefall
