// SPDX-License-Identifier: GPL-2.0-or-later
// The wait for the record's lock: bounded, given up at once when the player
// leaves, and a record check that could not have the lock compares all the
// same but saves nothing and says why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/field.h"
#include "game/main_loop.h"
#include "game/record_file.h"
#include "game/result.h"
#include "headless/headless_host.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/view.h"
#include "support/temp_dir.h"

namespace cubefall::testing {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Another game's hold on the record's folder, through a descriptor of its
// own: flock locks of two descriptors exclude each other within one process
// too.
class OtherHolder {
public:
    OtherHolder() : fd_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherHolder() { Release(); }
    OtherHolder(const OtherHolder&) = delete;
    OtherHolder& operator=(const OtherHolder&) = delete;
    void Release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Whether this holder still has the lock (no one took it from under it).
    bool holds() const { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }

private:
    int fd_;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(RecordLockWait, IsFiveSecondsOrWhatATestOfAHeldLockAsksBelowThat) {
    struct Case {
        const char* value;
        long ms;
    };
    const Case cases[] = {
        {nullptr, 5000},
        {"200", 200},
        {"0", 0},
        {"5000", 5000},
        {"5001", 5000},
        {"-1", 5000},
        {"12ms", 5000},
        {"", 5000},
        {" 7", 5000},
        {"+7", 5000},
        {"99999999999999999999", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedEnv env("CUBEFALL_TEST_RECORD_LOCK_WAIT_MS", c.value);
        EXPECT_EQ(RecordLockWait().count(), c.ms);
    }
    EXPECT_EQ(kRecordLockWait, milliseconds(5000));
}

TEST(RecordFileLock, AHeldLockIsWaitedForUntilItsLimitItsReleaseOrAQuit) {
    ScopedTempDir folder;
    struct Case {
        const char* what;
        milliseconds limit;
        int quit_on_ask;       // the ask of `quit` that says yes; 0: never
        int release_after_ms;  // the other lets go after this; -1: never
        LockOutcome outcome;
    };
    // A long limit where the test wants to see that something else ended the
    // wait: reaching it instead would show as the wrong outcome.
    const Case cases[] = {
        {"held throughout", milliseconds(60), 0, -1, LockOutcome::kTimedOut},
        {"a quit raised mid-wait", milliseconds(10'000), 3, -1, LockOutcome::kQuit},
        {"let go during the wait", milliseconds(10'000), 0, 50, LockOutcome::kLocked},
        {"no wait at all", milliseconds(0), 0, -1, LockOutcome::kTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OtherHolder other;
        std::thread releaser;
        if (c.release_after_ms >= 0)
            releaser = std::thread([&] {
                std::this_thread::sleep_for(milliseconds(c.release_after_ms));
                other.Release();
            });
        int asks = 0;
        RecordFile file("result.txt");
        const auto start = Clock::now();
        const auto quit = [&] {
            return ++asks == c.quit_on_ask;
        };
        const LockOutcome got = file.Lock({.limit = c.limit, .quit = quit});
        const auto waited = Clock::now() - start;
        if (releaser.joinable()) releaser.join();
        EXPECT_EQ(got, c.outcome);
        EXPECT_EQ(file.locked(), c.outcome == LockOutcome::kLocked);
        if (c.outcome == LockOutcome::kTimedOut) {
            EXPECT_GE(waited, c.limit);
        }
        if (c.outcome == LockOutcome::kQuit) {
            EXPECT_EQ(asks, 3) << "the quit ends the wait at the ask that sees it";
            EXPECT_TRUE(other.holds());
        }
    }
}

TEST(RecordFileLock, AFreeLockIsTakenAtOnceWhateverAQuitSays) {
    ScopedTempDir folder;
    int asks = 0;
    RecordFile file("result.txt");
    EXPECT_EQ(file.Lock({.limit = milliseconds(0),
                         .quit =
                             [&] {
                                 return ++asks > 0;
                             }}),
              LockOutcome::kLocked);
    EXPECT_EQ(asks, 0) << "a quit only matters while another holds the lock";
    RecordFile other("result.txt");
    EXPECT_EQ(other.Lock({.limit = milliseconds(0), .quit = {}}), LockOutcome::kTimedOut);
    file.Unlock();
    EXPECT_EQ(other.Lock({.limit = milliseconds(0), .quit = {}}), LockOutcome::kLocked);
}

TEST(RecordFileLock, TheLockIsOnTheRecordsFolderAndNamedSo) {
    ScopedTempDir folder;
    const std::pair<const char*, const char*> cases[] = {
        {"result.txt", "the current folder"},
        {"data/cubefall/result.txt", "the folder data/cubefall"},
        {"/result.txt", "the folder /"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(RecordFile(path).lock_name(), name);
    // A record kept under another name in the same folder takes turns with
    // the usual one.
    OtherHolder other;
    RecordFile file("best.txt");
    EXPECT_EQ(file.Lock({.limit = milliseconds(0), .quit = {}}), LockOutcome::kTimedOut);
}

// A headless host that the player can leave from outside: `quit` answers
// whether a quit waits.
class LeavableHost : public HeadlessHost {
public:
    LeavableHost() : HeadlessHost(HeadlessOptions{}) {}
    bool quit_pending() override { return quit && quit(); }
    std::function<bool()> quit;
};

// The record check at the end of a game that scored 20 against a record of
// 3, in a fresh folder, with the record's lock held by another.
class HeldRecordCheckTest : public ::testing::Test {
protected:
    HeldRecordCheckTest() {
        ResetProgramState();
        InitGraph();
        Field field(15);
        field.Draw();
        WriteFile("result.txt", "3");
        COUNT = 20;
    }

    ScopedTempDir folder;
    LeavableHost host;
    Platform platform{host};
    ActivePlatform active{platform};
    std::optional<OtherHolder> other{std::in_place};
};

TEST_F(HeldRecordCheckTest, AQuitDuringTheWaitEndsItWithNothingComparedSavedOrShown) {
    ScopedEnv env("CUBEFALL_TEST_RECORD_LOCK_WAIT_MS", nullptr);  // the whole five seconds
    int asks = 0;
    host.quit = [&] {
        return ++asks >= 2;
    };  // the player closes the window while the check waits
    const std::vector<std::uint8_t> before = platform.screen->pixels();
    const auto start = Clock::now();
    ::testing::internal::CaptureStderr();
    Result();
    closegraph();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_LT(Clock::now() - start, kRecordLockWait);
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "3");
    EXPECT_TRUE(other->holds());
    EXPECT_EQ(host.final_screen()->pixels(), before) << "no victory screen";
    EXPECT_TRUE(host.tones().empty());
    EXPECT_EQ(host.now_ms(), 0u) << "the game's clock stood still";
    const RecordCheck& check = platform.record_check;
    EXPECT_TRUE(check.done);
    EXPECT_FALSE(check.beaten);
    EXPECT_EQ(check.previous, 20) << "the recording replays to the same end, without a victory";
    EXPECT_EQ(check.score, 20);
}

TEST_F(HeldRecordCheckTest, AfterTheWaitTheRecordIsComparedCelebratedAndNotSavedWithTheReasonTold) {
    struct Case {
        const char* record;
        bool beaten;
    };
    for (const Case& c : {Case{"3", true}, Case{"30", false}}) {
        SCOPED_TRACE(c.record);
        ScopedEnv env("CUBEFALL_TEST_RECORD_LOCK_WAIT_MS", "50");
        WriteFile("result.txt", c.record);
        const std::size_t tones_before = host.tones().size();
        ::testing::internal::CaptureStderr();
        const auto start = Clock::now();
        Result();
        const auto waited = Clock::now() - start;
        platform.flush_deferred_messages();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_GE(waited, milliseconds(50));
        EXPECT_EQ(ScopedTempDir::Read("result.txt"), c.record);
        EXPECT_TRUE(other->holds());
        const RecordCheck& check = platform.record_check;
        EXPECT_EQ(check.previous, std::stoi(c.record)) << "the recording's record is the one compared";
        EXPECT_EQ(check.beaten, c.beaten);
        EXPECT_EQ(host.tones().size() - tones_before, c.beaten ? 4u : 0u) << "the fanfare as for any record";
        const std::string why = "waited 0.05 s for the lock on the current folder, which another program holds";
        EXPECT_EQ(check.save_error, c.beaten ? why : "");
        EXPECT_EQ(err, c.beaten ? "cubefall: the new record was not saved: " + why + "\n" : "");
    }
}

TEST_F(HeldRecordCheckTest, ALockLetGoInTheWaitIsTakenAndTheRecordSaved) {
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(50));
        other.reset();
    });
    Result();
    releaser.join();
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "20");
    EXPECT_TRUE(platform.record_check.save_error.empty()) << platform.record_check.save_error;
}

}  // namespace
}  // namespace cubefall::testing
