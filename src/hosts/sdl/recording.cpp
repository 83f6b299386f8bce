// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "hosts/sdl/xdg_folders.h"

namespace cubefall {

std::string LastGamePath() {
    // An empty folder means there is no place to keep the game, and that emptiness is passed on
    // instead of a path starting at the root.
    const std::string state = XdgFolder("XDG_STATE_HOME", ".local/state");
    return state.empty() ? std::string() : state + "/cubefall/last-game.txt";
}

bool WriteRecording(const std::string& path, const std::string& text, bool make_folder, std::string& error) {
    const std::filesystem::path target(path);
    // A bare file name has no parent path, so the working folder stands in and the new file still
    // lies beside its target.
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (make_folder) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = folder.string() + ": " + ec.message();
            return false;
        }
    }
    // Beside the target, because rename replaces a file only within one file system. For
    // last-game.txt the pattern is .last-game.txt.XXXXXX; mkostemp overwrites the Xs in place, so
    // temp then holds the real name.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A recording is for the player to share: readable as a new file would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    int failed = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            failed = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Flushed before the rename, so that path does not come to name contents still unwritten if
    // the machine stops.
    if (failed == 0 && ::fsync(fd) != 0) failed = errno;
    // Closed even after a failure, but the first error is the one kept.
    if (::close(fd) != 0 && failed == 0) failed = errno;
    if (failed == 0 && ::rename(temp.c_str(), path.c_str()) != 0) failed = errno;
    if (failed != 0) {
        ::unlink(temp.c_str());
        error = path + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

}  // namespace cubefall
