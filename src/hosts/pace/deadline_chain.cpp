// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/pace/deadline_chain.h"

namespace cubefall {

// Adds each pause to the previous deadline, not to the clock. With a debt limit of 250 ms, a
// deadline at 100 holds at 350 and restarts at 351.
void DeadlineChain::restart_if_stalled(std::int64_t now) {
    if (have_deadline_ && now - deadline_ns_ <= max_debt_ns_) return;
    deadline_ns_ = now;
    have_deadline_ = true;
}

std::int64_t DeadlineChain::begin(std::int64_t ns) {
    restart_if_stalled(clock_());
    deadline_ns_ += ns;
    return deadline_ns_;
}

std::int64_t DeadlineChain::now() {
    restart_if_stalled(clock_());
    return deadline_ns_;
}

}  // namespace cubefall
