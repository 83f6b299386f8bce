// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How often one address may send a game: a bucket of tokens per address,
// filled at the allowed rate up to one minute's worth, one token a send. An
// address whose bucket is full again is forgotten, so a crowd of addresses
// that each sent once costs nothing after a minute.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace cubefall::table::http {

class RateLimit {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimit(unsigned per_minute) : per_minute_(per_minute) {}

    // Takes a token of `address`'s at `now`: zero when the send may go on,
    // else the whole seconds until the next token (for Retry-After).
    unsigned take(const std::string& address, Clock::time_point now);

    std::size_t addresses() const;

private:
    struct Bucket {
        double tokens;
        Clock::time_point at;
    };
    double tokens_at(const Bucket& bucket, Clock::time_point now) const;

    unsigned per_minute_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Clock::time_point last_sweep_{};
};

}  // namespace cubefall::table::http
