// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-table-worker: replays the recordings the table server sends it,
// one at a time, for as long as the server keeps it (replay_pool.h).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "table/replay_pool.h"

int main() {
    // The answers have stdout to themselves: whatever the game's own code
    // might print goes to stderr instead, where it cannot break a frame.
    const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    // A server gone mid-answer ends the worker with a failed write, not a
    // signal; a worker killed for its time leaves no core behind.
    std::signal(SIGPIPE, SIG_IGN);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    return cubefall::table::RunReplayWorker(STDIN_FILENO, answers);
}
