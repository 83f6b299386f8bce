// SPDX-License-Identifier: GPL-2.0-or-later
// The worker's side of the pool: one recording in, one verdict out, for as
// long as the server keeps its end open. Each replay starts the game's
// program-wide state afresh (Replay does), so one game never leaks into the
// next.
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>

#include "table/replay_pool.h"
#include "table/worker_protocol.h"

namespace cubefall::table {

namespace {

enum class Got { kAll, kEnd, kFailed };

// Exactly `size` bytes; kEnd when the input ends before the first of them.
Got ReadAll(int fd, void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, at + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Got::kFailed;
        if (n == 0) return done == 0 ? Got::kEnd : Got::kFailed;
        done += static_cast<std::size_t>(n);
    }
    return Got::kAll;
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int RunReplayWorker(int in_fd, int out_fd) {
    for (;;) {
        unsigned char header[worker::kRequestHeaderBytes];
        switch (ReadAll(in_fd, header, sizeof header)) {
            case Got::kEnd: return 0;  // the server is done with this worker
            case Got::kFailed: return 2;
            case Got::kAll: break;
        }
        ReplayBounds bounds;
        const std::optional<std::uint64_t> length = worker::RequestLength(header, bounds);
        if (!length) return 2;  // not a frame: nothing after it can be read as one
        std::string recording(static_cast<std::size_t>(*length), '\0');
        if (ReadAll(in_fd, recording.data(), recording.size()) != Got::kAll) return 2;  // cut short
        Verdict verdict;
        try {
            verdict = CheckRecording(recording, bounds);
        } catch (const std::exception&) {
            verdict = Verdict{};
            verdict.refusal = "the replay failed";
        }
        if (!WriteAll(out_fd, worker::EncodeAnswer(verdict))) return 1;
    }
}

}  // namespace cubefall::table
