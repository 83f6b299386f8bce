// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "screen/platform/file_replace.h"
#include "screen/platform/platform.h"
#include "screen/platform/printable.h"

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
        .rename = [](int dir, const char* from, const char* to) { return ::renameat(dir, from, dir, to); },
    };
}

namespace {

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The folder to open for the record's lock: as Folder(), with the root for a
// record right under it.
std::string LockFolder(const std::string& path) {
    const std::string folder = Folder(path);
    return folder.empty() ? std::string("/") : folder;
}

std::string Describe(const char* what, const std::string& path) {
    return std::string(what) + " " + Printable(path) + ": " + std::strerror(errno);
}

std::string NotARegularFile(const std::string& path) { return Printable(path) + " is not a regular file"; }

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

}  // namespace

std::chrono::milliseconds RecordLockWait() {
    const char* text = std::getenv("CUBEFALL_TEST_RECORD_LOCK_WAIT_MS");
    if (text == nullptr || *text == '\0' || std::strlen(text) > 4) return kRecordLockWait;
    long ms = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return kRecordLockWait;
        ms = ms * 10 + (*c - '0');
    }
    return ms <= kRecordLockWait.count() ? std::chrono::milliseconds(ms) : kRecordLockWait;
}

RecordFile::RecordFile(std::string path, RecordFileCalls calls) : path_(std::move(path)), calls_(std::move(calls)) {}

RecordFile::~RecordFile() { Unlock(); }

namespace {

// Waits for an exclusive lock on `fd`. Tried without blocking, so that a quit
// is seen within a few milliseconds however long the other holds on. Closes
// `fd` unless it locked it; kNoLock when `fd` cannot be locked at all.
LockOutcome WaitForLock(int fd, const LockWait& wait) {
    constexpr auto kRetry = std::chrono::milliseconds(5);
    const auto give_up = std::chrono::steady_clock::now() + wait.limit;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::kLocked;
        LockOutcome outcome = LockOutcome::kNoLock;
        if (errno == EWOULDBLOCK || errno == EINTR) {
            const auto now = std::chrono::steady_clock::now();
            if (wait.quit && wait.quit()) {
                outcome = LockOutcome::kQuit;
            } else if (now >= give_up) {
                outcome = LockOutcome::kTimedOut;
            } else {
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kRetry, give_up - now));
                continue;
            }
        }
        ::close(fd);
        return outcome;
    }
}

}  // namespace

LockOutcome RecordFile::Lock(const LockWait& wait) {
    if (locked()) return LockOutcome::kLocked;
    wait_ = wait;
    folder_missing_ = false;
    // The games take turns on the record's folder itself, so that nothing
    // but the record is left in it.
    const std::string folder = LockFolder(path_);
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (folder_fd >= 0) {
        lock_on_folder_ = true;
        const LockOutcome outcome = WaitForLock(folder_fd, wait);
        if (outcome == LockOutcome::kLocked) lock_fd_ = folder_fd;
        // A folder that cannot be locked (some network file systems) falls
        // back to the lock file, as does one that cannot be opened.
        if (outcome != LockOutcome::kNoLock) return outcome;
    }
    // A folder that may be written but not read (mode -wx) cannot be opened:
    // there the lock is on a file beside the record. The lock file is never
    // followed through a link, never waited on when it is not a file, and
    // never emptied: it holds nothing, only its lock counts.
    lock_on_folder_ = false;
    const std::string lock_file = path_ + ".lock";
    constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(lock_file.c_str(), O_RDWR | kFlags, 0666);
    // Another player's lock file may be ours to read only; that still locks
    // (though not on every network file system).
    if (fd < 0 && errno == EACCES) fd = ::open(lock_file.c_str(), O_RDONLY | kFlags, 0666);
    folder_missing_ = fd < 0 && errno == ENOENT;
    if (fd < 0) return LockOutcome::kNoLock;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return LockOutcome::kNoLock;
    }
    const LockOutcome outcome = WaitForLock(fd, wait);
    if (outcome == LockOutcome::kLocked) lock_fd_ = fd;
    return outcome;
}

std::string RecordFile::lock_name() const {
    if (!lock_on_folder_) return Printable(path_ + ".lock");
    if (path_.find('/') == std::string::npos) return "the current folder";
    return "the folder " + Printable(LockFolder(path_));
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

bool RecordFile::Replace(std::uint16_t value, std::string& error) {
    if (!have_read_) Read();
    // The new file is made in the same folder, so the rename below cannot
    // cross file systems and replaces the old record in one step.
    const std::string folder = Folder(path_);
    if (!MakeFolders(folder)) {
        error = "cannot make the folder " + Printable(folder) + ": " + std::strerror(errno);
        return false;
    }
    if (folder_missing_) {
        // The first record in a new folder: the lock could not be taken
        // before, so it is taken now and the record looked at again, in case
        // another game saved one in the meantime.
        const LockOutcome lock = Lock(wait_);
        if (lock == LockOutcome::kTimedOut || lock == LockOutcome::kQuit) {
            // Without the lock, a save could undo the one another is making.
            error = "another program held the lock on " + lock_name() + " while the folder was made";
            return false;
        }
        if (!(Read() < value)) {
            error = "another game saved a record of " + std::to_string(value_) + " at the same moment";
            return false;
        }
    }
    // What is in the record's place and may not be replaced is named first:
    // a device, a FIFO, a folder, a link that is not followed.
    if (!CheckReplaceable(path_, error)) return false;
    if (!keep_.empty()) {
        error = keep_;
        return false;
    }
    if (exists_ && (mode_ & 0222) == 0) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(mode_ & 07777));
        error = Printable(path_) + " is read-only (mode " + mode + ")";
        return false;
    }
    // Named as mkstemp names them, beside the record: result.txt.XXXXXX.
    ReplaceRules rules;
    // A new file keeps the old record's mode, or takes what a newly made
    // file gets.
    rules.mode = exists_ ? mode_ : NewFileMode();
    // Only under the lock, and then whatever their age: without it, the new
    // file of a game saving at this very moment could look like one left
    // behind.
    rules.remove_left_older_than = locked() ? std::optional(std::chrono::seconds(0)) : std::nullopt;
    rules.before_rename = PauseForRaceTest;
    rules.calls.write = calls_.write;
    rules.calls.fsync = calls_.fsync;
    rules.calls.fchmod = calls_.fchmod;
    rules.calls.rename = calls_.rename;
    if (!ReplaceFile(path_, std::to_string(value), rules, error)) return false;
    value_ = value;
    exists_ = true;
    mode_ = rules.mode;
    return true;
}

std::uint16_t ReadRecord(const std::string& path) { return RecordFile(path).Read(); }

std::uint16_t ParseRecord(const std::string& text) {
    NumberScan scan;
    scan.Feed(text.data(), text.size());
    return scan.value();
}

}  // namespace cubefall
