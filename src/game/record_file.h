// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The record file: one unsigned decimal number, the best score so far, with no
// line end.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace cubefall {

inline constexpr const char* kRecordFile = "result.txt";

// Where the record file of the running program lives: result.txt in the
// current folder, or in the folder its host chose (a player's data folder),
// or the file it was told to keep the record in.
std::string RecordPath();

// The system calls the record goes through. The game always uses the real
// ones; the tests hand in their own to make a disk fail in ways a real one
// rarely does on demand (a short write, an interrupted one, a read error).
struct RecordFileCalls {
    std::function<ssize_t(int, void*, std::size_t)> read;
    std::function<ssize_t(int, const void*, std::size_t)> write;
    std::function<int(int)> fsync;
    std::function<int(int, mode_t)> fchmod;
    // renameat(folder, from, folder, to): both names in the opened folder.
    std::function<int(int, const char*, const char*)> rename;

    static RecordFileCalls System();
};

// How long a record check waits for the record's lock. Another game holds
// it only for the few milliseconds of its own read and save; one that holds
// it for longer is stuck (stopped, or hung on a network disk), and a game
// that waited for it would keep the player from leaving.
inline constexpr std::chrono::milliseconds kRecordLockWait{5000};

// How long the record check waits: kRecordLockWait, or less for a test of a
// held lock, CUBEFALL_TEST_RECORD_LOCK_WAIT_MS=N (0 to 5000; anything else
// is ignored).
std::chrono::milliseconds RecordLockWait();

// The wait of Lock(): at most `limit` on the real clock, never the game's,
// and no longer once `quit` (when given) says the player is leaving.
struct LockWait {
    std::chrono::milliseconds limit = RecordLockWait();
    std::function<bool()> quit;
};

enum class LockOutcome {
    kLocked,
    kNoLock,    // there is no lock to be had (no folder yet, not a file): go on without
    kTimedOut,  // another holds it still
    kQuit,      // the player left while another held it
};

// One record check's hold on the record file at `path`. Lock() takes an
// advisory lock (flock) on the record's folder, opened as a folder, which
// another game ending at the same moment waits for, so the read, the comparison and the replacement of
// one game never interleave with another's and the higher score always stays.
// Only where the folder cannot be opened (one the player may write but not
// read) or locked is the lock on a file beside the record, `path`.lock,
// instead. Unlock() (or the end of the object) lets the other game go on. While
// another holds the lock, Lock() tries again every few milliseconds, until
// the wait's limit or its quit.
//
// Read() is the record as the game counts it: a missing file, an empty one,
// one that holds no number or a negative one, or one too long to read counts
// as 0; otherwise the low 16 bits of the number at its start. Something in
// the record's place that is not a regular file, or that cannot be read, also
// counts as 0, but is never replaced: it may hold a record we could not see.
//
// Replace() puts `value` in the record's place all at once: the number goes to
// a new file beside it, which then takes the old one's place, so an
// interrupted or failed write leaves the old record as it was
// (screen/platform/file_replace.h: what is refused in the record's place, how
// a link is followed). The new file keeps the old one's mode. A missing folder
// on the way is made first. A file with no write permission for anyone is
// left alone, even by root. New files a killed game left beside the record
// are removed, under the lock only. On failure it returns false and says why
// in `error`.
//
// For a test of two games racing, CUBEFALL_TEST_RECORD_DELAY_MS=N makes
// Replace() wait N milliseconds before its new file takes the old one's place.
class RecordFile {
public:
    explicit RecordFile(std::string path, RecordFileCalls calls = RecordFileCalls::System());
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    LockOutcome Lock(const LockWait& wait = {});
    void Unlock();
    bool locked() const { return lock_fd_ >= 0; }
    // What Lock() last waited for, as a message names it: "the folder F",
    // "the current folder", or the lock file's path.
    std::string lock_name() const;

    std::uint16_t Read();
    bool Replace(std::uint16_t value, std::string& error);

private:
    std::string path_;
    RecordFileCalls calls_;
    int lock_fd_ = -1;
    bool lock_on_folder_ = true;   // not on the lock file beside the record
    bool folder_missing_ = false;  // when Lock() was tried
    LockWait wait_;                // as Lock() was last asked to wait
    bool have_read_ = false;
    std::uint16_t value_ = 0;
    bool exists_ = false;  // a file (or a link to one) is in the record's place
    mode_t mode_ = 0;      // its permission bits
    std::string keep_;     // not empty: why what is there must not be replaced
};

// The record at `path`, read without the lock (for a host that shows it).
std::uint16_t ReadRecord(const std::string& path);

// The record's number at the start of `text`, by the rule above: optional
// white space, then an unsigned decimal number ("12abc" is 12).
std::uint16_t ParseRecord(const std::string& text);

}  // namespace cubefall
