// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the one who runs the table watches it by, at /metrics in
// Prometheus's text format: requests, sends and why they were refused, the
// replays and their time, connections.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "table/replay_pool.h"

namespace cubefall::table::http {

class Metrics {
public:
    // `route` is one of the table's own route names, never a path from the
    // request, so the labels stay few.
    void request(std::string_view route, std::string_view method, unsigned status);
    // "accepted", "duplicate" or "refused"; `reason` the refusal's class
    // (name, type, size, rate, recording, busy, storage).
    void send(std::string_view outcome, std::string_view reason = {});
    void replay(double seconds);
    void connection_opened() { ++open_; }
    void connection_closed() { --open_; }
    void connection_refused() { ++refused_connections_; }
    void rate_limited() { ++rate_limited_; }

    std::int64_t connections_open() const { return open_; }

    std::string text(const std::optional<PoolCounts>& pool) const;

private:
    mutable std::mutex mutex_;
    std::map<std::tuple<std::string, std::string, unsigned>, std::uint64_t> requests_;
    std::map<std::pair<std::string, std::string>, std::uint64_t> sends_;
    std::uint64_t replays_ = 0;
    double replay_seconds_ = 0;
    std::map<double, std::uint64_t> replay_buckets_;
    std::atomic<std::int64_t> open_{0};
    std::atomic<std::uint64_t> refused_connections_{0};
    std::atomic<std::uint64_t> rate_limited_{0};
};

}  // namespace cubefall::table::http
