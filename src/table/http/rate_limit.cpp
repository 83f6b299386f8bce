// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/rate_limit.h"

#include <algorithm>
#include <cmath>

namespace cubefall::table::http {

// Keeps for each address a fractional count of tokens and the moment it was true, and works out
// the refill from the time passed instead of running a timer. `take` sweeps, refills and spends
// under one lock; `tokens_at` takes no lock and changes nothing.
double RateLimit::tokens_at(const Bucket& bucket, Clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - bucket.at).count();
    if (seconds <= 0) return bucket.tokens;
    return std::min<double>(per_minute_, bucket.tokens + seconds * per_minute_ / 60.0);
}

unsigned RateLimit::take(const std::string& address, Clock::time_point now) {
    // A rate of zero refuses every send, and must leave before the division below.
    if (per_minute_ == 0) return 60;
    std::lock_guard lock(mutex_);
    // Forget, at most once a minute, every address whose bucket has filled.
    if (now - last_sweep_ >= std::chrono::minutes(1)) {
        last_sweep_ = now;
        std::erase_if(buckets_, [&](auto& entry) { return tokens_at(entry.second, now) >= per_minute_; });
    }
    auto [it, added] = buckets_.try_emplace(address, Bucket{static_cast<double>(per_minute_), now});
    Bucket& bucket = it->second;
    // An earlier `now` must not move `at` back, or the same time would be credited twice.
    if (!added && now > bucket.at) {
        bucket.tokens = tokens_at(bucket, now);
        bucket.at = now;
    }
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return 0;
    }
    // At 10 a minute, half a token is 3 seconds away.
    const double wait = (1.0 - bucket.tokens) * 60.0 / per_minute_;
    return std::max(1u, static_cast<unsigned>(std::ceil(wait)));
}

std::size_t RateLimit::addresses() const {
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

}  // namespace cubefall::table::http
