// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/metrics.h"

#include <array>
#include <cstdio>

namespace cubefall::table::http {

namespace {

// A replay of a game played by hand takes milliseconds; the longest allowed
// games take seconds.
constexpr std::array<double, 10> kReplayBounds{0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 10};

// Six significant digits without trailing zeros, so the bounds read 0.005, 1 and 10 in the `le`
// labels. The longest result, with sign and exponent, fits well within the 32 bytes.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}  // namespace

// A new combination starts at zero in the map and is raised to 1, so a series shows up in the text
// only once it has happened.
void Metrics::request(std::string_view route, std::string_view method, unsigned status) {
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(route), std::string(method), status}];
}

// An accepted game needs no reason: the default leaves the label there but empty.
void Metrics::send(std::string_view outcome, std::string_view reason) {
    std::lock_guard lock(mutex_);
    ++sends_[{std::string(outcome), std::string(reason)}];
}

void Metrics::replay(double seconds) {
    std::lock_guard lock(mutex_);
    ++replays_;
    replay_seconds_ += seconds;
    // The buckets are cumulative, as Prometheus expects: a replay of 0.03 s raises the seven from
    // 0.05 up to 10. One of 12 s raises none and shows only in `replays_`, which serves as the
    // +Inf bucket.
    for (double bound : kReplayBounds) {
        if (seconds <= bound) ++replay_buckets_[bound];
    }
}

std::string Metrics::text(const std::optional<PoolCounts>& pool) const {
    std::string out;
    // Held until the text is done, so the maps and the replay totals belong to one moment and the
    // buckets agree with their count. Requests and sends that finish meanwhile wait to be counted.
    std::lock_guard lock(mutex_);
    out += "# HELP cubefall_table_requests_total Requests answered, by route, method and status.\n";
    out += "# TYPE cubefall_table_requests_total counter\n";
    for (const auto& [key, count] : requests_) {
        const auto& [route, method, status] = key;
        // Label values are written without escaping, so callers must pass text free of quotes,
        // backslashes and line breaks.
        out += "cubefall_table_requests_total{route=\"" + route + "\",method=\"" + method + "\",status=\"" +
               std::to_string(status) + "\"} " + std::to_string(count) + "\n";
    }
    out += "# HELP cubefall_table_sends_total Games sent, by outcome and the class of a refusal.\n";
    out += "# TYPE cubefall_table_sends_total counter\n";
    for (const auto& [key, count] : sends_) {
        out += "cubefall_table_sends_total{outcome=\"" + key.first + "\",reason=\"" + key.second + "\"} " +
               std::to_string(count) + "\n";
    }
    out += "# HELP cubefall_table_replay_seconds Time a send waited for its replay, queue included.\n";
    out += "# TYPE cubefall_table_replay_seconds histogram\n";
    for (double bound : kReplayBounds) {
        // `find` rather than `[]`, as this method is const and must not add entries; a bucket not
        // yet reached is still written, as 0. Looking up a double works because the keys are the
        // very constants of kReplayBounds.
        const auto it = replay_buckets_.find(bound);
        out += "cubefall_table_replay_seconds_bucket{le=\"" + Number(bound) + "\"} " +
               std::to_string(it == replay_buckets_.end() ? 0 : it->second) + "\n";
    }
    // Must equal the `_count` line below, so both come from `replays_`.
    out += "cubefall_table_replay_seconds_bucket{le=\"+Inf\"} " + std::to_string(replays_) + "\n";
    out += "cubefall_table_replay_seconds_sum " + Number(replay_seconds_) + "\n";
    out += "cubefall_table_replay_seconds_count " + std::to_string(replays_) + "\n";
    out += "# HELP cubefall_table_connections_open Connections open now.\n";
    out += "# TYPE cubefall_table_connections_open gauge\n";
    // The connection and rate counters are atomics outside the lock, so they may be a little ahead
    // of the figures above.
    out += "cubefall_table_connections_open " + std::to_string(open_.load()) + "\n";
    out += "# HELP cubefall_table_connections_refused_total Connections closed at once: the cap was reached.\n";
    out += "# TYPE cubefall_table_connections_refused_total counter\n";
    out += "cubefall_table_connections_refused_total " + std::to_string(refused_connections_.load()) + "\n";
    out += "# HELP cubefall_table_rate_limited_total Sends refused for coming too often from one address.\n";
    out += "# TYPE cubefall_table_rate_limited_total counter\n";
    out += "cubefall_table_rate_limited_total " + std::to_string(rate_limited_.load()) + "\n";
    // Without pool counts the whole family is left out, rather than shown as zeros that would look
    // like real readings.
    if (pool) {
        // Ties each `result` label to its field; a new count in the pool needs a row here, and the
        // array's size raised, to be shown.
        const std::array<std::pair<const char*, std::uint64_t>, 5> counts{{{"replays", pool->replays},
                                                                           {"refused", pool->refused},
                                                                           {"crashed", pool->crashed},
                                                                           {"overran", pool->overran},
                                                                           {"queue_full", pool->queue_full}}};
        out += "# HELP cubefall_table_workers_total The replay workers' verifications, by what came of them.\n";
        out += "# TYPE cubefall_table_workers_total counter\n";
        for (const auto& [name, count] : counts) {
            out += std::string("cubefall_table_workers_total{result=\"") + name + "\"} " + std::to_string(count) + "\n";
        }
    }
    return out;
}

}  // namespace cubefall::table::http
