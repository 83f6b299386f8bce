// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A pool of worker processes that replay recordings (CheckRecording), so that
// the game's program-wide state never touches the server's own. A worker
// that crashes, or takes longer than its time, is killed and replaced; the
// send it held is refused with a line saying so.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "table/replay_check.h"

namespace cubefall::table {

struct ReplayPoolOptions {
    std::string worker_program;                    // DefaultWorkerProgram() unless given
    unsigned workers = 0;                          // 0: one per core
    std::chrono::milliseconds time_limit{10'000};  // of one replay, on the real clock
    std::size_t max_waiting = 256;                 // replays queued beyond the busy workers; more are refused at once
    ReplayBounds bounds;
};

// What the pool has done since it started, for /metrics.
struct PoolCounts {
    std::uint64_t replays = 0;     // recordings judged: a whole game, or refused as not one
    std::uint64_t refused = 0;     // of those, the refused
    std::uint64_t crashed = 0;     // workers that died or answered nonsense mid-replay ("the replay failed")
    std::uint64_t overran = 0;     // replays killed at the time limit ("the replay took longer than N s")
    std::uint64_t queue_full = 0;  // sends refused at once, with max_waiting already waiting
};

class ReplayPool {
public:
    explicit ReplayPool(ReplayPoolOptions options);  // starts the workers; throws std::runtime_error if it cannot
    ~ReplayPool();                                   // stops them, answering what waits with a refusal
    ReplayPool(const ReplayPool&) = delete;
    ReplayPool& operator=(const ReplayPool&) = delete;

    // Replays `recording` on the next free worker. `done` is called exactly
    // once, on one of the pool's own threads, with the verdict (a refusal when
    // the queue is full, the worker failed or the pool is stopping). Safe to
    // call from any thread; it only queues, never waits for a worker. A
    // recording beyond bounds.max_bytes is refused without one (RefuseSize).
    void submit(std::string recording, std::function<void(Verdict)> done);

    unsigned workers() const;
    PoolCounts counts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The worker program: cubefall-table-worker beside the running program (a
// build tree), else where the package installs it
// ($libexecdir/cubefall-table/cubefall-table-worker).
std::string DefaultWorkerProgram();

// The worker's whole life (cubefall-table-worker's main): reads requests
// from `in_fd` and writes verdicts to `out_fd` until `in_fd` ends (0), one
// at a time, framed as worker_protocol.h says; what cannot be a request
// ends it (2), and so does an answer it cannot write (1).
int RunReplayWorker(int in_fd, int out_fd);

}  // namespace cubefall::table
