// SPDX-License-Identifier: GPL-2.0-or-later
// The replacement of a file in the browser page, whose files live in the
// page's own memory (and its record in the browser's storage): nothing but
// the page ever makes a file there, so there is no link, device or other
// player to guard against, and the page stays small without that care. A
// new file beside the target, written whole, then renamed over it, as on a
// disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "screen/platform/file_replace.h"
#include "screen/platform/printable.h"

namespace cubefall {

bool CheckReplaceable(const std::string&, std::string&) { return true; }

bool ReplaceFile(const std::string& path, std::string_view text, const ReplaceRules& rules, std::string& error) {
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, rules.mode);
    if (fd < 0) {
        error = "cannot make a new file beside " + Printable(path) + ": " + std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    int failed = 0;
    while (done < text.size() && failed == 0) {
        const ssize_t n = rules.calls.write(fd, text.data() + done, text.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            failed = n < 0 ? errno : EIO;
    }
    if (failed == 0 && rules.calls.fsync(fd) != 0) failed = errno;
    if (::close(fd) != 0 && failed == 0) failed = errno;
    if (rules.before_rename) rules.before_rename();
    if (failed == 0 && rules.calls.rename(AT_FDCWD, temp.c_str(), path.c_str()) != 0) failed = errno;
    if (failed != 0) {
        ::unlink(temp.c_str());
        error = "cannot write " + Printable(path) + ": " + std::strerror(failed);
        return false;
    }
    return true;
}

}  // namespace cubefall
