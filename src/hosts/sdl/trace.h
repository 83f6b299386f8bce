// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An opt-in log of the window host's moments, for measuring the game's timing
// from outside: set CUBEFALL_TRACE to a file name and the host writes one
// line per event, each with the monotonic clock in nanoseconds (the clock
// that `clock_gettime(CLOCK_MONOTONIC)` and Python's `time.monotonic()` read):
//
//   path NAME                           how pictures are shown
//   frame T N PAUSES PAUSE_MS BUSY_US   the game's picture N changed; since the
//                                       last change it paused PAUSES times,
//                                       PAUSE_MS ms in all, and worked BUSY_US
//   key T WORD                          the window got a key press (key word, hex)
//   keys T COUNT PAUSES                 the game's keyboard buffer got COUNT keys,
//                                       PAUSES pauses after the picture last changed
//                                       (a frame with as many came from these keys)
//   present T0 T1 N PIXELS              picture N shown from T0, done at T1,
//                                       PIXELS window pixels sent to the display
//
// Without the variable nothing is written and nothing is timed.
#include <cstdint>
#include <cstdio>
#include <memory>

namespace cubefall {

class Trace {
public:
    // The trace CUBEFALL_TRACE asks for, or none.
    static std::unique_ptr<Trace> FromEnvironment();

    explicit Trace(std::FILE* file) : file_(file) {}
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Any thread: one line, written out at once.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::FILE* file_;
};

// The game's side of the frame lines: the pauses it made since the picture
// last changed, and the time it worked between them. The game's thread alone.
class FrameTally {
public:
    // A pause of `ms` begins at `now_ns`: the work since the last one counts.
    void pause(unsigned ms, std::int64_t now_ns);
    // The pause ended at `now_ns`.
    void woke(std::int64_t now_ns) { woke_ns_ = now_ns; }
    // Picture `number` went to the window at `now_ns`: its frame line, and
    // the tally starts again.
    void frame(Trace& trace, std::uint64_t number, std::int64_t now_ns);
    // The pauses since the picture last changed.
    unsigned pauses() const { return pauses_; }

private:
    void work_until(std::int64_t now_ns) {
        if (woke_ns_ != 0) busy_ns_ += now_ns - woke_ns_;
    }

    unsigned pauses_ = 0;
    unsigned pause_ms_ = 0;
    std::int64_t busy_ns_ = 0;
    std::int64_t woke_ns_ = 0;
};

}  // namespace cubefall
