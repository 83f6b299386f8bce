// SPDX-License-Identifier: GPL-2.0-or-later
// What the replacement of a file shares on a disk and in the browser page:
// the system calls it writes through, a new file's mode, and the making of
// a missing folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "screen/platform/file_replace.h"

namespace cubefall {

ReplaceCalls ReplaceCalls::System() {
    return ReplaceCalls{
        .write = [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        .rename = [](int dir, const char* from, const char* to) { return ::renameat(dir, from, dir, to); },
    };
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return true;
    const auto slash = folder.find_last_of('/', folder.size() - 1);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace cubefall
