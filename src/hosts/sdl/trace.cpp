#include "hosts/sdl/trace.h"

#include <cstdarg>
#include <cstdlib>

namespace cubefall {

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
    flockfile(file_);
    std::vfprintf(file_, format, args);
    std::fputc('\n', file_);
    std::fflush(file_);
    funlockfile(file_);
    va_end(args);
}

}  // namespace cubefall
