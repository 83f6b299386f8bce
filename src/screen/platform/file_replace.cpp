// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <random>
#include <utility>

#include "screen/platform/printable.h"
#include "screen/platform/unique_fd.h"

namespace cubefall {

namespace {

// Where the new file goes: an open folder (so nothing renamed on the way
// between the checks and the rename can send the file elsewhere) and the
// name in it that the new file replaces.
struct Target {
    UniqueFd folder;
    std::string folder_shown;  // the folder as a message names it
    std::string name;
};

std::string Q(std::string_view path) { return Printable(path); }

std::string WithErrno(std::string what, int err) { return what + ": " + std::strerror(err); }

// "a/b/c" is "a/b" and "c"; "c" is "." and "c"; "/c" is "/" and "c".
std::pair<std::string, std::string> Split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// `name` in `folder` as a message shows it.
std::string Join(const std::string& folder, const std::string& name) {
    if (folder == ".") return name;
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

bool NamesAFolder(const std::string& name) { return name.empty() || name == "." || name == ".."; }

const char* Kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "another link";
    return "something other than a regular file";
}

UniqueFd OpenFolder(int at, const std::string& folder) {
    return UniqueFd(::openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The link `name` in `folder`, followed if the rules allow (see the header).
std::optional<Target> FollowLink(const Target& link, const struct stat& st, const std::string& path,
                                 std::string& error) {
    const uid_t me = ::geteuid();
    if (st.st_uid != me) {
        error = Q(path) + " is a link of another user's, not followed";
        return std::nullopt;
    }
    char text[PATH_MAX];
    const ssize_t n = ::readlinkat(link.folder.get(), link.name.c_str(), text, sizeof text);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof text) {
        error = WithErrno("cannot read the link " + Q(path), n < 0 ? errno : ENAMETOOLONG);
        return std::nullopt;
    }
    const std::string to(text, static_cast<std::size_t>(n));
    const std::string shown_to = " (" + Q(to) + ")";
    auto [folder, name] = Split(to);
    if (NamesAFolder(name)) {
        error = Q(path) + " is a link to a folder" + shown_to;
        return std::nullopt;
    }
    const std::string folder_shown = to.front() == '/' ? folder
                                     : folder == "."   ? link.folder_shown
                                                       : Join(link.folder_shown, folder);
    Target target{OpenFolder(link.folder.get(), folder), folder_shown, name};
    if (target.folder.get() < 0) {
        const int why = errno;
        error = why == ENOENT ? Q(path) + " is a link to nothing" + shown_to
                              : WithErrno("cannot open the folder of " + Q(path) + "'s target " + Q(to), why);
        return std::nullopt;
    }
    struct stat there {};
    if (::fstatat(target.folder.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
        const int why = errno;
        error = why == ENOENT ? Q(path) + " is a link to nothing" + shown_to
                              : WithErrno("cannot look at " + Q(path) + "'s target " + Q(to), why);
        return std::nullopt;
    }
    if (!S_ISREG(there.st_mode)) {
        error = Q(path) + " is a link to " + Kind(there.st_mode) + shown_to;
        return std::nullopt;
    }
    if (there.st_uid != me) {
        error = Q(path) + " is a link to another user's file" + shown_to;
        return std::nullopt;
    }
    // The new file and its rename go in the target's folder: only a folder
    // no one else can write keeps another user from swapping the target for
    // something of theirs in the meantime.
    struct stat in {};
    if (::fstat(target.folder.get(), &in) != 0) {
        error = WithErrno("cannot look at the folder " + Q(target.folder_shown), errno);
        return std::nullopt;
    }
    if (in.st_uid != me) {
        error = Q(path) + " is a link into another user's folder (" + Q(target.folder_shown) + ")";
        return std::nullopt;
    }
    if ((in.st_mode & 022) != 0) {
        error = Q(path) + " is a link into a folder others can write (" + Q(target.folder_shown) + ")";
        return std::nullopt;
    }
    return target;
}

std::optional<Target> Resolve(const std::string& path, bool make_folder, std::string& error) {
    auto [folder, name] = Split(path);
    if (NamesAFolder(name)) {
        error = Q(path) + " is a folder, not a regular file";
        return std::nullopt;
    }
    if (make_folder && !MakeFolders(folder)) {
        error = WithErrno("cannot make the folder " + Q(folder), errno);
        return std::nullopt;
    }
    Target target{OpenFolder(AT_FDCWD, folder), folder, name};
    if (target.folder.get() < 0) {
        error = WithErrno("cannot open the folder " + Q(folder), errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstatat(target.folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return target;  // a first file
        error = WithErrno("cannot look at " + Q(path), errno);
        return std::nullopt;
    }
    if (S_ISREG(st.st_mode)) return target;
    if (S_ISLNK(st.st_mode)) return FollowLink(target, st, path, error);
    error = Q(path) + " is " + Kind(st.st_mode) + ", not a regular file";
    return std::nullopt;
}

// A new file of ours: `base` (the prefix and the target's name), a dot and
// the six letters or digits that made it unique.
bool IsNewFileName(const std::string& name, const std::string& base) {
    if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    for (std::size_t i = base.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

void RemoveLeftNewFiles(int folder, const std::string& base, std::chrono::seconds older_than) {
    const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    const uid_t me = ::geteuid();
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsNewFileName(name, base)) continue;
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || st.st_uid != me)
            continue;
        if (older_than.count() > 0 && !(now - st.st_mtime > older_than.count())) continue;
        ::unlinkat(folder, name.c_str(), 0);
    }
    ::closedir(dir);
}

// Makes a new, empty, private file named `base`.XXXXXX in `folder`, as
// mkstemp would, but in the folder already opened.
UniqueFd MakeNewFile(int folder, const std::string& base, std::string& name) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = base + '.';
        for (int i = 0; i < 6; ++i) name += kLetters[pick(device)];
        const int fd =
            ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return UniqueFd(fd);
    }
    errno = EEXIST;
    return UniqueFd();
}

}  // namespace

bool CheckReplaceable(const std::string& path, std::string& error) {
    const std::optional<Target> target = Resolve(path, false, error);
    if (!target) return false;
    // The new file is made in the target's folder: one that cannot take a
    // file (read-only, not the player's, a system's own) would refuse the
    // write at the end. A file without a name is tried first, which leaves
    // nothing behind even if the program is killed meanwhile.
    const int folder = target->folder.get();
    UniqueFd probe(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (probe.get() >= 0) return true;
    if (errno == EOPNOTSUPP || errno == EISDIR) {
        std::string name;
        probe = MakeNewFile(folder, target->name, name);
        if (probe.get() >= 0) {
            ::unlinkat(folder, name.c_str(), 0);
            return true;
        }
    }
    error = WithErrno("cannot make a new file in the folder " + Q(target->folder_shown), errno);
    return false;
}

bool ReplaceFile(const std::string& path, std::string_view text, const ReplaceRules& rules, std::string& error) {
    std::optional<Target> target = Resolve(path, rules.make_folder, error);
    if (!target) return false;
    const int folder = target->folder.get();
    const std::string base = rules.temp_prefix + target->name;
    if (rules.remove_left_older_than) RemoveLeftNewFiles(folder, base, *rules.remove_left_older_than);

    std::string temp;
    UniqueFd fd = MakeNewFile(folder, base, temp);
    if (fd.get() < 0) {
        error = WithErrno("cannot make a new file in the folder " + Q(target->folder_shown), errno);
        return false;
    }
    const std::string temp_shown = Q(Join(target->folder_shown, temp));
    auto fail = [&](std::string why) {
        fd.close();
        ::unlinkat(folder, temp.c_str(), 0);
        error = std::move(why);
        return false;
    };

    if (rules.calls.fchmod(fd.get(), rules.mode) != 0)
        return fail(WithErrno("cannot set the mode of " + temp_shown, errno));
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = rules.calls.write(fd.get(), text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        std::string why = "cannot write " + temp_shown + ": ";
        if (n == 0 || done > 0)
            why += "wrote " + std::to_string(done) + " of " + std::to_string(text.size()) + " bytes";
        if (n < 0) why += std::string(done > 0 ? ": " : "") + std::strerror(errno);
        return fail(why);
    }
    int synced = 0;
    while ((synced = rules.calls.fsync(fd.get())) != 0 && errno == EINTR) {}
    if (synced != 0) return fail(WithErrno("cannot write " + temp_shown, errno));
    if (fd.close() != 0) return fail(WithErrno("cannot write " + temp_shown, errno));
    if (rules.before_rename) rules.before_rename();
    if (rules.calls.rename(folder, temp.c_str(), target->name.c_str()) != 0)
        return fail(WithErrno("cannot replace " + Q(path), errno));
    // The rename itself kept on the disk. The new file is in place by now
    // whatever this says: a folder some file systems cannot flush is no
    // failure to save.
    while (rules.calls.fsync(folder) != 0 && errno == EINTR) {}
    return true;
}

}  // namespace cubefall
