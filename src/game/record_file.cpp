// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/record_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "screen/platform/platform.h"

namespace cubefall {

std::string RecordPath() {
    if (!platform().record_file.empty()) return platform().record_file;
    const std::string& folder = platform().record_folder;
    if (folder.empty()) return kRecordFile;
    return folder.back() == '/' ? folder + kRecordFile : folder + '/' + kRecordFile;
}

RecordFileCalls RecordFileCalls::System() {
    return RecordFileCalls{
        .read = [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); },
        .write = [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); },
        .fsync = [](int fd) { return ::fsync(fd); },
        .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
        .rename = [](const char* from, const char* to) { return std::rename(from, to); },
    };
}

namespace {

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Describe(const char* what, const std::string& path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string NotARegularFile(const std::string& path) { return path + " is not a regular file"; }

// Makes `folder` and any missing folder above it, private to the player as
// a data folder should be. False (errno set) when one cannot be made.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return true;
    const auto slash = folder.find_last_of('/', folder.size() - 1);
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash))) return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The number at the start of the record, read a piece at a time as a C++
// stream reads an unsigned number after skipping white space: an optional
// '+', then digits up to the first other character. A '-', no digits, or a
// number too large for the stream gives no record.
class NumberScan {
public:
    // False once the rest of the file cannot change the number.
    bool Feed(const char* text, std::size_t size) {
        for (std::size_t i = 0; i < size && state_ != State::kDone; ++i) Step(text[i]);
        return state_ != State::kDone;
    }
    std::uint16_t value() const { return bad_ || !digits_ ? 0 : static_cast<std::uint16_t>(value_); }

private:
    enum class State { kSpace, kSign, kDigits, kDone };

    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    void Step(char c) {
        const bool digit = c >= '0' && c <= '9';
        switch (state_) {
            case State::kSpace:
                if (IsSpace(c)) return;
                if (c == '+') {
                    state_ = State::kSign;
                    return;
                }
                [[fallthrough]];
            case State::kSign:
                if (!digit) {
                    bad_ = true;
                    state_ = State::kDone;
                    return;
                }
                state_ = State::kDigits;
                [[fallthrough]];
            case State::kDigits: {
                if (!digit) {
                    state_ = State::kDone;
                    return;
                }
                const unsigned d = static_cast<unsigned>(c - '0');
                if (value_ > (ULLONG_MAX - d) / 10) {
                    bad_ = true;
                    state_ = State::kDone;
                    return;
                }
                value_ = value_ * 10 + d;
                digits_ = true;
                return;
            }
            case State::kDone: return;
        }
    }

    State state_ = State::kSpace;
    unsigned long long value_ = 0;
    bool digits_ = false;
    bool bad_ = false;
};

// Two games' record checks overlap for a few milliseconds at most; a test of
// their race widens the gap between reading the record and replacing it.
void PauseForRaceTest() {
    const char* ms = std::getenv("CUBEFALL_TEST_RECORD_DELAY_MS");
    if (ms == nullptr) return;
    const long n = std::strtol(ms, nullptr, 10);
    if (n > 0) std::this_thread::sleep_for(std::chrono::milliseconds(n));
}

// A new file of ours that a killed game left beside the record: the record's
// name, a dot and the six letters or digits mkstemp put in place of XXXXXX.
bool IsNewFileName(const std::string& name, const std::string& record_name) {
    if (name.size() != record_name.size() + 7 || name.compare(0, record_name.size(), record_name) != 0 ||
        name[record_name.size()] != '.')
        return false;
    for (std::size_t i = record_name.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

}  // namespace

RecordFile::RecordFile(std::string path, RecordFileCalls calls) : path_(std::move(path)), calls_(std::move(calls)) {}

RecordFile::~RecordFile() { Unlock(); }

void RecordFile::Lock() {
    if (locked()) return;
    // The lock file is never followed through a link, never waited on when it
    // is not a file, and never emptied: it holds nothing, only its lock counts.
    const std::string lock_path = path_ + ".lock";
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(lock_path.c_str(), O_RDWR | kFlags, 0666);
    // Another player's lock file may be ours to read only; that still locks
    // (though not on every network file system).
    if (fd < 0 && errno == EACCES) fd = ::open(lock_path.c_str(), O_RDONLY | kFlags, 0666);
    folder_missing_ = fd < 0 && errno == ENOENT;
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    int locked = 0;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {}
    if (locked != 0) {
        ::close(fd);
        return;
    }
    lock_fd_ = fd;
}

void RecordFile::Unlock() {
    if (!locked()) return;
    ::close(lock_fd_);
    lock_fd_ = -1;
}

std::uint16_t RecordFile::Read() {
    have_read_ = true;
    value_ = 0;
    exists_ = false;
    mode_ = 0;
    keep_.clear();

    // Without blocking: a FIFO in the record's place would otherwise wait for
    // a writer for ever.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 0;  // no record yet
        const int why = errno;
        exists_ = true;
        struct stat st {};
        if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            keep_ = NotARegularFile(path_);
        } else {
            errno = why;
            keep_ = Describe("cannot read", path_);
        }
        return 0;
    }
    exists_ = true;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        keep_ = Describe("cannot read", path_);
    } else if (!S_ISREG(st.st_mode)) {
        keep_ = NotARegularFile(path_);
    } else {
        mode_ = st.st_mode & 0777;
        NumberScan scan;
        char buffer[512];
        for (;;) {
            const ssize_t n = calls_.read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                keep_ = Describe("cannot read", path_);
                break;
            }
            if (n == 0 || !scan.Feed(buffer, static_cast<std::size_t>(n))) {
                value_ = scan.value();
                break;
            }
        }
    }
    ::close(fd);
    return value_;
}

void RecordFile::RemoveStaleNewFiles() const {
    DIR* dir = ::opendir(Folder(path_).c_str());
    if (dir == nullptr) return;
    const std::string record_name = BaseName(path_);
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsNewFileName(name, record_name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == me)
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
    }
    ::closedir(dir);
}

bool RecordFile::Replace(std::uint16_t value, std::string& error) {
    if (!have_read_) Read();
    // The new file is made in the same folder, so the rename below cannot
    // cross file systems and replaces the old record in one step.
    const std::string folder = Folder(path_);
    if (!MakeFolders(folder)) {
        error = Describe("cannot make the folder", folder);
        return false;
    }
    if (folder_missing_) {
        // The first record in a new folder: the lock could not be taken
        // before, so it is taken now and the record looked at again, in case
        // another game saved one in the meantime.
        Lock();
        if (!(Read() < value)) {
            error = "another game saved a record of " + std::to_string(value_) + " at the same moment";
            return false;
        }
    }
    if (!keep_.empty()) {
        error = keep_;
        return false;
    }
    if (exists_ && (mode_ & 0222) == 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(mode_ & 07777));
        error = path_ + " is read-only (mode " + mode + ")";
        return false;
    }
    // Only under the lock: without it, the new file of a game saving at this
    // very moment could look like one left behind.
    if (locked()) RemoveStaleNewFiles();

    std::string temp = path_ + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = Describe("cannot create a file beside", path_);
        return false;
    }
    auto fail = [&](std::string why) {
        ::close(fd);
        ::unlink(temp.c_str());
        error = std::move(why);
        return false;
    };

    // mkstemp makes a private file; give it the old record's mode, or what
    // a newly made file gets.
    mode_t mode = mode_;
    if (!exists_) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (calls_.fchmod(fd, mode) != 0) return fail(Describe("cannot set the mode of", temp));

    const std::string text = std::to_string(value);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = calls_.write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        std::string why = "cannot write " + temp + ": ";
        if (n == 0 || done > 0)
            why += "wrote " + std::to_string(done) + " of " + std::to_string(text.size()) + " bytes";
        if (n < 0) why += std::string(done > 0 ? ": " : "") + std::strerror(errno);
        return fail(why);
    }
    int synced = 0;
    while ((synced = calls_.fsync(fd)) != 0 && errno == EINTR) {}
    if (synced != 0) return fail(Describe("cannot write", temp));
    if (::close(fd) != 0) {
        error = Describe("cannot write", temp);
        ::unlink(temp.c_str());
        return false;
    }
    PauseForRaceTest();
    if (calls_.rename(temp.c_str(), path_.c_str()) != 0) {
        error = Describe("cannot replace", path_);
        ::unlink(temp.c_str());
        return false;
    }
    value_ = value;
    exists_ = true;
    mode_ = mode;
    // Make the rename itself durable.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

std::uint16_t ReadRecord(const std::string& path) { return RecordFile(path).Read(); }

std::uint16_t ParseRecord(const std::string& text) {
    NumberScan scan;
    scan.Feed(text.data(), text.size());
    return scan.value();
}

}  // namespace cubefall
