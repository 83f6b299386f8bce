// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/trace.h"

#include <cstdarg>
#include <cstdlib>

namespace cubefall {

// Writes the timing log that the environment asks for; an unset or empty name, or a file that
// cannot be opened, gives no trace. A Trace owns its file and closes it when destroyed. FrameTally
// adds up the work between pauses and hands the trace one line per picture.
std::unique_ptr<Trace> Trace::FromEnvironment() {
    const char* path = std::getenv("CUBEFALL_TRACE");
    if (path == nullptr || *path == '\0') return nullptr;
    std::FILE* file = std::fopen(path, "we");
    if (file == nullptr) return nullptr;
    return std::make_unique<Trace>(file);
}

Trace::~Trace() { std::fclose(file_); }

void Trace::line(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // Held across text, newline and flush, so lines from two threads cannot mix.
    flockfile(file_);
    std::vfprintf(file_, format, args);
    std::fputc('\n', file_);
    std::fflush(file_);
    funlockfile(file_);
    va_end(args);
}

void FrameTally::pause(unsigned ms, std::int64_t now_ns) {
    work_until(now_ns);
    ++pauses_;
    pause_ms_ += ms;
}

void FrameTally::frame(Trace& trace, std::uint64_t number, std::int64_t now_ns) {
    work_until(now_ns);
    trace.line("frame %lld %llu %u %u %lld", static_cast<long long>(now_ns), static_cast<unsigned long long>(number),
               pauses_, pause_ms_, static_cast<long long>(busy_ns_ / 1000));
    pauses_ = pause_ms_ = 0;
    busy_ns_ = 0;
    // The next stretch of work counts from here; the time before it is already in the line just
    // written.
    woke_ns_ = now_ns;
}

}  // namespace cubefall
