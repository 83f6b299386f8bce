// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Replacing one of the files the program writes (the record, the last game's
// recording and the one --record names, the window's settings) whole or not
// at all, on a path that came from the player, the environment or the
// program itself. Whatever that path turns out to be, nothing but a file the
// program may replace is ever touched:
//
// - Nothing there, or a regular file: the new file is made beside it and
//   renamed over it.
// - A device, a FIFO, a socket or a folder: refused, and left as it is.
// - A symbolic link is followed (so a settings file kept elsewhere by a
//   dotfile manager stays linked) only when the link and its target are the
//   player's (the process's own user), the target is a regular file, and
//   its folder is the player's and no one else can write in it. The new
//   file and the rename then go beside the target. Any other link (to
//   nothing, to a device, to another link, someone else's, into a folder
//   others can write) is refused.
//
// The folder is opened once; the checks are made on what it holds, and the
// new file is made, written and renamed in it (openat, fstatat, renameat), so
// a folder or link renamed meanwhile cannot send the write anywhere else.
//
// The new file is named after the target: `prefix`, the target's name, a dot
// and six letters or digits. It is written, flushed to the disk, and renamed
// into place; then the folder is flushed, so the rename is kept too. One that
// a killed process left behind is removed by a later save in that folder:
// only a regular file of the player's, of this exact pattern, older than the
// given age (another process may be writing a young one right now).
//
// Every message names the path (quoted with Printable()) and why: what is
// there, or the folder where the new file could not be made.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cubefall {

// The system calls a replacement writes through; tests hand in their own to
// make a disk fail on demand.
struct ReplaceCalls {
    std::function<ssize_t(int, const void*, std::size_t)> write;
    std::function<int(int)> fsync;
    std::function<int(int, mode_t)> fchmod;
    // renameat(folder, from, folder, to), both names in one folder.
    std::function<int(int, const char*, const char*)> rename;

    static ReplaceCalls System();
};

struct ReplaceRules {
    std::string temp_prefix;   // before the target's name in the new file's
    mode_t mode = 0600;        // the new file's permission bits
    bool make_folder = false;  // make a missing folder (and those above it), 0700
    // Left-behind new files older than this are removed first; none: never.
    std::optional<std::chrono::seconds> remove_left_older_than = std::chrono::minutes(1);
    std::function<void()> before_rename;  // for tests of two writers racing
    ReplaceCalls calls = ReplaceCalls::System();
};

// What a new file gets by default: 0666 less the umask.
mode_t NewFileMode();

// Makes `folder` and any missing folder above it, private to the player as
// a data or settings folder should be (0700). False (errno set) if one
// cannot be made.
bool MakeFolders(const std::string& folder);

// Whether `path` may be replaced by the rules above, leaving nothing
// behind (a start-up check of a path from the command line); the folder
// must be there and take a new file. False, with the reason in `error`, if
// not.
bool CheckReplaceable(const std::string& path, std::string& error);

// Replaces the file at `path` with `text`. False, with the reason in
// `error`, when it was not; what was there is then as it was.
bool ReplaceFile(const std::string& path, std::string_view text, const ReplaceRules& rules, std::string& error);

}  // namespace cubefall
