// SPDX-License-Identifier: GPL-2.0-or-later
// Replacing a file the program writes: only a regular file, or a link of the
// player's to one in a folder of theirs, is ever replaced; anything else in
// its place is refused with a line saying what it is, and left as it was.
#include "screen/platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace cubefall::testing {
namespace {

namespace fs = std::filesystem;

// The user and group given to things that must belong to someone else. Only root can hand a file
// over like this, so each case that uses it depends on geteuid() being 0.
constexpr uid_t kNobody = 65534;

// An existing file is emptied first. The stream's destructor flushes and closes it, so the content
// can be read back as soon as this returns.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Names only, one level deep, dotfiles included, so a temporary file left behind shows up too. The
// set makes the comparison independent of the order in which the folder is read.
std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

// What is at `path`, not following a link: its kind, and a regular file's
// content or a link's target.
std::string Describe(const fs::path& path) {
    // With an error code passed in, a status that cannot be read does not throw; a missing path
    // comes back as not_found.
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    switch (st.type()) {
        case fs::file_type::not_found: return "nothing";
        case fs::file_type::regular: return "file " + ScopedTempDir::Read(path);
        case fs::file_type::symlink: return "link to " + fs::read_symlink(path).string();
        case fs::file_type::directory: return "folder";
        case fs::file_type::fifo: return "FIFO";
        case fs::file_type::socket: return "socket";
        default: return "device";
    }
}

bool MakeSocket(const char* path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed above and the copy stops one byte short of the array, so the path is
    // always terminated.
    std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
    // It is bind that creates the socket's entry in the folder. The entry outlives the descriptor,
    // so it is still there after the close.
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

// Takes the error before the rules, so that most calls can leave the rules at their defaults.
bool Replace(const std::string& path, const std::string& text, std::string& error,
             const ReplaceRules& rules = ReplaceRules()) {
    return ReplaceFile(path, text, rules, error);
}

// Each case sets up "target" in a fresh folder, then runs the check and the write on it one after
// the other. Both must give the same verdict and the same message, and a refusal must leave the
// folder's entries and the target as they were.
TEST(FileReplace, WhatIsInTheFilesPlaceIsReplacedFollowedOrRefused) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<bool()> make;  // false: the case cannot be made here
        const char* error;           // empty: written, to `written`
        // Where the new text must end up. Only the followed link names another file here, since
        // the write goes through to what the link points at.
        const char* written = "target";
    };
    const Case cases[] = {
        {"nothing yet", [] { return true; }, ""},
        {"a regular file",
         [] {
             WriteFile("target", "old");
             return true;
         },
         ""},
        {"a FIFO", [] { return ::mkfifo("target", 0644) == 0; }, "target is a FIFO, not a regular file"},
        {"a socket", [] { return MakeSocket("target"); }, "target is a socket, not a regular file"},
        {"a folder", [] { return fs::create_directory("target"); }, "target is a folder, not a regular file"},
        {"a device (made as root only)", [=] { return root && ::mknod("target", S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "target is a device, not a regular file"},
        {"a link to the player's file, followed",
         [] {
             fs::create_directory("mine");
             // Set explicitly because the mode create_directory gives depends on the umask. A
             // folder others could write would turn this case into a refusal, as in the 0777 case
             // further down.
             fs::permissions("mine", fs::perms(0700));
             WriteFile("mine/file", "old");
             fs::create_symlink("mine/file", "target");
             return true;
         },
         "", "mine/file"},
        {"a link to a device",
         [] {
             fs::create_symlink("/dev/null", "target");
             return true;
         },
         "target is a link to a device (/dev/null)"},
        {"a dangling link",
         [] {
             fs::create_symlink("gone", "target");
             return true;
         },
         "target is a link to nothing (gone)"},
        {"a link into a missing folder",
         [] {
             fs::create_symlink("gone/file", "target");
             return true;
         },
         "target is a link to nothing (gone/file)"},
        {"a link to a folder",
         [] {
             fs::create_directory("d");
             // The link's text keeps its trailing slash, and the message must repeat it exactly as
             // stored.
             fs::create_symlink("d/", "target");
             return true;
         },
         "target is a link to a folder (d/)"},
        {"a link to a link",
         [] {
             WriteFile("file", "old");
             fs::create_symlink("file", "other");
             // The chain ends at a regular file of the player's, yet it is refused: one link is
             // followed, not two.
             fs::create_symlink("other", "target");
             return true;
         },
         "target is a link to another link (other)"},
        {"a link into a folder others can write",
         [] {
             fs::create_directory("open");
             fs::permissions("open", fs::perms(0777));
             WriteFile("open/file", "old");
             fs::create_symlink("open/file", "target");
             return true;
         },
         "target is a link into a folder others can write (open)"},
        {"another user's link (as root only)",
         [=] {
             WriteFile("file", "old");
             fs::create_symlink("file", "target");
             // lchown changes the owner of the link itself; the file behind it stays the player's,
             // so the link's owner alone causes the refusal.
             return root && ::lchown("target", kNobody, kNobody) == 0;
         },
         "target is a link of another user's, not followed"},
        {"a link to another user's file (as root only)",
         [=] {
             WriteFile("file", "old");
             fs::create_symlink("file", "target");
             // chown follows the link's target by name here, so the file changes hands while the
             // link stays the player's.
             return root && ::chown("file", kNobody, kNobody) == 0;
         },
         "target is a link to another user's file (file)"},
        {"a link into another user's folder (as root only)",
         [=] {
             fs::create_directory("theirs");
             WriteFile("theirs/file", "old");
             fs::create_symlink("theirs/file", "target");
             // Only the folder changes hands. The link and the file in it still belong to the
             // player, so the folder's owner decides.
             return root && ::chown("theirs", kNobody, kNobody) == 0;
         },
         "target is a link into another user's folder (theirs)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir folder;
        // False covers both a setup that needs root and one that the system refused; the case is
        // reported as skipped, not failed.
        if (!c.make()) {
            std::printf("skipped: %s\n", c.what);
            continue;
        }
        // Taken before either call, so that a trace left by the check or by the write shows in the
        // comparisons below.
        const std::set<std::string> before_entries = Entries(".");
        const std::string before = Describe("target");
        std::string error, checked;
        const bool allowed = CheckReplaceable("target", checked);
        const bool written = Replace("target", "new", error);
        const std::string want = c.error;
        EXPECT_EQ(written, want.empty()) << error;
        EXPECT_EQ(allowed, written) << checked;
        EXPECT_EQ(checked, error) << "the start-up check and the write tell the same";
        if (want.empty()) {
            EXPECT_EQ(ScopedTempDir::Read(c.written), "new");
            // Describe does not follow links, so this catches a write that put a regular file in
            // the link's place instead of replacing the file behind it.
            if (before.starts_with("link")) {
                EXPECT_EQ(Describe("target"), before) << "the link stays a link";
            }
            std::set<std::string> after = before_entries;
            // Adds a name only in the "nothing yet" case; elsewhere the target is already in the
            // set, so no new entry at all is accepted.
            after.insert("target");
            EXPECT_EQ(Entries("."), after);
        } else {
            EXPECT_EQ(error, want);
            EXPECT_EQ(Describe("target"), before);
            EXPECT_EQ(Entries("."), before_entries);
        }
    }
}

// A folder that takes no new file is refused by the start-up check as the
// write would refuse it, and the check leaves nothing there. (Root writes in
// any folder of a disk's, but no one makes a file in /proc.)
TEST(FileReplace, AFolderThatTakesNoFileIsRefusedAtTheStart) {
    ScopedTempDir folder;
    std::vector<std::string> paths = {"/proc/cubefall-check.txt"};
    fs::create_directory("closed");
    // Mode 0500: the folder can be listed and entered, but no entry can be created in it.
    fs::permissions("closed", fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) paths.push_back("closed/target");
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string checked, error;
        EXPECT_FALSE(CheckReplaceable(path, checked));
        EXPECT_FALSE(Replace(path, "new", error));
        EXPECT_EQ(checked, error) << "the start-up check and the write tell the same";
    }
    // A folder that does take one: the check leaves nothing behind.
    fs::create_directory("open");
    std::string checked;
    EXPECT_TRUE(CheckReplaceable("open/target", checked)) << checked;
    // The check said yes without leaving the target or a trial file behind.
    EXPECT_TRUE(Entries("open").empty());
    fs::permissions("closed", fs::perms::owner_all);
}

TEST(FileReplace, AFolderOnTheWayIsMadeOrNamedWhenItCannotBe) {
    ScopedTempDir folder;
    std::string error;
    ReplaceRules make;
    make.make_folder = true;
    // The mode is meant for the file alone: the folders made on the way come out as 0700, not
    // 0640.
    make.mode = 0640;
    ASSERT_TRUE(Replace("a/b/target", "new", error, make)) << error;
    EXPECT_EQ(ScopedTempDir::Read("a/b/target"), "new");
    EXPECT_EQ(fs::status("a/b").permissions(), fs::perms(0700)) << "made private";
    EXPECT_EQ(fs::status("a/b/target").permissions(), fs::perms(0640));

    // No rules are passed, so make_folder keeps its default and the missing folder is an error
    // instead of being made.
    EXPECT_FALSE(Replace("missing/target", "new", error));
    EXPECT_EQ(error, "cannot open the folder missing: No such file or directory");
    WriteFile("plain", "x");
    // Even with make_folder set, a regular file in the folder's place is neither replaced nor
    // removed.
    EXPECT_FALSE(Replace("plain/target", "new", error, make));
    EXPECT_EQ(error, "cannot open the folder plain: Not a directory");
    // Nothing named "dir" exists here; the trailing slash alone makes the path count as a folder.
    EXPECT_FALSE(Replace("dir/", "new", error));
    EXPECT_EQ(error, "dir/ is a folder, not a regular file");
    // A new file that cannot be made names the folder, not the file.
    EXPECT_FALSE(Replace("/proc/cubefall-target", "new", error));
    // rfind with position 0 matches only at the start, which leaves the system's own reason at the
    // end of the message open.
    EXPECT_EQ(error.rfind("cannot make a new file in the folder /proc: ", 0), 0u) << error;
    // A path from outside is quoted in the message.
    EXPECT_FALSE(Replace("bad\x1b[2J/target", "new", error));
    // The single escape byte comes out as the four characters \x1b, while the printable "[2J"
    // after it is unchanged.
    EXPECT_EQ(error, "cannot open the folder bad\\x1b[2J: No such file or directory");
}

TEST(FileReplace, TheNewFileIsFlushedBeforeTheRenameAndTheFolderAfter) {
    ScopedTempDir folder;
    std::vector<std::string> events;
    ReplaceRules rules;
    const ReplaceCalls system = ReplaceCalls::System();
    rules.calls.write = system.write;
    rules.calls.fchmod = system.fchmod;
    // File and folder are flushed through the same call, so fstat on the descriptor tells which of
    // them it was.
    rules.calls.fsync = [&](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        events.push_back(S_ISDIR(st.st_mode) ? "fsync folder" : "fsync file");
        return ::fsync(fd);
    };
    rules.calls.rename = [&](int dir, const char* from, const char* to) {
        events.push_back("rename");
        return system.rename(dir, from, to);
    };
    std::string error;
    ASSERT_TRUE(Replace("target", "new", error, rules)) << error;
    // Flushing the file first keeps the new name from pointing at unwritten data after a crash;
    // flushing the folder afterwards makes the rename itself last.
    EXPECT_EQ(events, (std::vector<std::string>{"fsync file", "rename", "fsync folder"}));
}

// What a killed writer left: only the writer's own pattern, the player's
// regular files, and only once they are over a minute old (another window
// may be writing a young one right now).
TEST(FileReplace, NewFilesLeftByAKilledWriterAreRemovedOnceOld) {
    ScopedTempDir folder;
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
    const std::vector<std::string> stale = {".target.Ab12Cd", ".target.000000"};
    // Near misses: too young, five characters instead of six, a hyphen among them, no leading dot,
    // a folder, a link, and another file's name.
    std::set<std::string> kept = {".target.young1", ".target.Ab12C",  ".target.Ab-2Cd", "target.Ab12Cd",
                                  ".target.DirDir", ".target.LnkLnk", "other.Ab12Cd"};
    for (const auto& name : stale) WriteFile(name, "x");
    for (const auto& name : kept) WriteFile(name, "x");
    // The loop above made plain files of all these names, so two are swapped here for a folder and
    // a link.
    fs::remove(".target.DirDir");
    fs::create_directory(".target.DirDir");
    fs::remove(".target.LnkLnk");
    fs::create_symlink(".target.Ab12Cd", ".target.LnkLnk");
    if (::geteuid() == 0) {
        // Matches the pattern and is aged below like the stale ones, so only its owner keeps it
        // from being removed.
        WriteFile(".target.NobodY", "x");
        ASSERT_EQ(::chown(".target.NobodY", kNobody, kNobody), 0);
        kept.insert(".target.NobodY");
    }
    // last_write_time follows links, so the link is passed over. The young file keeps its fresh
    // time, which is what saves it in the first write.
    for (const auto& name : Entries("."))
        if (name != ".target.young1" && !fs::is_symlink(name)) fs::last_write_time(name, old);

    ReplaceRules rules;
    rules.temp_prefix = ".";
    std::string error;
    ASSERT_TRUE(Replace("target", "new", error, rules)) << error;
    std::set<std::string> left = kept;
    left.insert("target");
    // One comparison proves both halves: the two stale files are gone, and everything in the kept
    // set is still there.
    EXPECT_EQ(Entries("."), left);

    // An age of none removes the young one too (the record's way, under its lock).
    rules.remove_left_older_than = std::chrono::seconds(0);
    ASSERT_TRUE(Replace("target", "newer", error, rules)) << error;
    EXPECT_FALSE(fs::exists(".target.young1"));
    // And no age at all removes nothing.
    WriteFile(".target.Ab12Cd", "x");
    fs::last_write_time(".target.Ab12Cd", old);
    // An empty age is not the same as zero: zero removes leftovers however young, empty turns the
    // removal off. The two-minute-old file would have gone under the default age.
    rules.remove_left_older_than.reset();
    ASSERT_TRUE(Replace("target", "newest", error, rules)) << error;
    EXPECT_TRUE(fs::exists(".target.Ab12Cd"));
}

}  // namespace
}  // namespace cubefall::testing
