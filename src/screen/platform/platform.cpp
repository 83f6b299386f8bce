#include "screen/platform/platform.h"

#include <iostream>
#include <stdexcept>

namespace cubefall {

namespace {
Platform* g_active = nullptr;
}

Platform::~Platform() { flush_deferred_messages(); }

void Platform::flush_deferred_messages() {
    for (const auto& line : deferred_messages) std::cerr << line << '\n';
    std::cerr.flush();
    deferred_messages.clear();
}

ActivePlatform::ActivePlatform(Platform& p) : previous_(g_active) { g_active = &p; }
ActivePlatform::~ActivePlatform() { g_active = previous_; }

Platform& platform() {
    if (g_active == nullptr) throw std::logic_error("no platform is active");
    return *g_active;
}

}  // namespace cubefall
