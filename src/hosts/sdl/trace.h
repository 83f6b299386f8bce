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

}  // namespace cubefall
