// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/platform.h"

#include <cstdio>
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
    // Through C's stdio, not the C++ streams: the page then carries none
    // of the streams' locales.
    for (const auto& line : deferred_messages) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    deferred_messages.clear();
}

ActivePlatform::ActivePlatform(Platform& p) : previous_(detail::active_platform) { detail::active_platform = &p; }
ActivePlatform::~ActivePlatform() { detail::active_platform = previous_; }

}  // namespace cubefall
