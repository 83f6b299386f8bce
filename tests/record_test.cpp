// SPDX-License-Identifier: GPL-2.0-or-later
// The record file and the check at the end of a game: a score that beats the
// record replaces it and is announced with a victory screen and a fanfare.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "board/cube.h"
#include "board/field.h"
#include "game/record_file.h"
#include "game/result.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "support/board_fixture.h"
#include "support/pixels.h"
#include "support/temp_dir.h"

namespace cubefall::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends, NUL and other odd bytes as given, and opening truncates, so a
// shorter text leaves no tail of a longer one.
void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// The listing expected after a save: a new file or a lock file left in the folder would show as an
// extra name.
const std::set<std::string> kRecordOnly{"result.txt"};

// The directory iterator leaves out "." and "..", and a set makes the order of the listing
// irrelevant.
std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// A game's screen in a fresh folder of its own.
class RecordCheckTest : public BoardTest {
protected:
    // Returned by value, so a picture taken before Result() does not change with later drawing.
    std::vector<std::uint8_t> Pixels() const { return platform.screen->pixels(); }
    bool SameTone(const ToneRecord& t, std::uint64_t start, unsigned hz, std::uint64_t length) const {
        return t.start_ms == start && t.hz == hz && t.length_ms == length;
    }

    // Made after the BoardTest base and removed before it. The tests name their files relative to
    // this folder, so result.txt is the one in here.
    ScopedTempDir folder;
};

TEST_F(RecordCheckTest, AScoreThatDoesNotBeatTheRecordChangesNothing) {
    struct Case {
        const char* what;
        // nullopt means no file at all, which is a different case from an empty file.
        std::optional<std::string> record;
        unsigned score;
    };
    // The padded record "  25\n" parses to 25, so a score of 25 only equals it. The file must then
    // keep its spaces and line end, which shows it was not rewritten with the same number.
    const Case cases[] = {
        {"equal", "25", 25},
        {"lower", "25", 3},
        {"equal, as the file has it", "  25\n", 25},
        {"no record and no score", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so the file of the case before has to go; removing a missing
        // file is no error.
        fs::remove("result.txt");
        if (c.record) WriteFile("result.txt", *c.record);
        COUNT = static_cast<std::uint16_t>(c.score);
        // Drawn before the picture is taken, so that the picture already has this case's score and
        // a difference can only come from Result().
        Cube::DrawCount();
        const auto before = Pixels();
        const std::uint64_t now = host.now_ms();
        Result();
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole screens of bytes.
        EXPECT_TRUE(before == Pixels());
        EXPECT_TRUE(host.tones().empty());
        // The pause after a victory moves the host's clock, so an unchanged time shows that it was
        // skipped too.
        EXPECT_EQ(host.now_ms(), now);
        if (c.record)
            EXPECT_EQ(ScopedTempDir::Read("result.txt"), *c.record);
        else
            EXPECT_FALSE(fs::exists("result.txt"));
        // The check read the record under a lock on the folder itself: no
        // lock file.
        EXPECT_EQ(FolderEntries(), c.record ? kRecordOnly : std::set<std::string>{});
    }
}

// One winning score: the file's text before the check (nullopt for no file) and the exact second
// line on the screen, with its leading blank and the two blanks before the number.
struct Victory {
    const char* name;
    std::optional<std::string> record;
    unsigned score;
    const char* second_line;
};

class RecordVictoryTest : public RecordCheckTest, public ::testing::WithParamInterface<Victory> {};

// 40000 lies above 32767, so a signed 16-bit reading would show -25536. The last argument names
// the tests; gtest wants such names unique and made of letters, digits and underscores, which is
// why the case names have no spaces.
INSTANTIATE_TEST_SUITE_P(
    Scores, RecordVictoryTest,
    ::testing::Values(Victory{"no_record", std::nullopt, 40000, " COUNT  40000"},  // shown unsigned
                      Victory{"beaten", "25", 37, " COUNT  37"},
                      // No real record in the file: any score beats it.
                      Victory{"negative_record", "-5", 1, " COUNT  1"}),
    [](const ::testing::TestParamInfo<Victory>& victory) { return std::string(victory.param.name); });

TEST_P(RecordVictoryTest, ANewRecordIsSavedAndAnnouncedWithAFanfare) {
    const Victory& c = GetParam();
    if (c.record) WriteFile("result.txt", *c.record);
    // The label sets the text style the announcement is drawn in, as in a game.
    Cube::DrawCount();
    // Set only after the label is drawn. Whatever number the label shows does not matter, as the
    // victory screen must clear it.
    COUNT = static_cast<std::uint16_t>(c.score);
    // Read after DrawCount() and before Result(), this is the colour the announcement is expected
    // in.
    const int colour = getcolor();
    Result();

    EXPECT_EQ(ScopedTempDir::Read("result.txt"), std::to_string(c.score));
    EXPECT_EQ(FolderEntries(), kRecordOnly);

    // A cleared screen with two lines centred on the same column: " VICTORY !!! "
    // on (267, 239) and the score on (267, 249).
    const std::string first = " VICTORY !!! ", second = c.second_line;
    // A character is 8 pixels wide, so a line starts 4 pixels left of the centre for each
    // character. " VICTORY !!! " has 13 and starts at 267 - 52 = 215; " COUNT  37" has 10 and
    // starts at 267 - 40 = 227. The rows 235 and 245 are likewise 4 above the centres 239 and 249.
    const int x1 = 267 - 4 * static_cast<int>(first.size()), x2 = 267 - 4 * static_cast<int>(second.size());
    // The whole screen is compared, not just the text: a pixel outside the two lines must be 0, so
    // anything left of the board or the label fails the test.
    testing::ExpectPixels(0, 0, getmaxx(), getmaxy(), getpixel, [&](int x, int y) {
        return testing::TextPixel(x, y, x1, 235, first) || testing::TextPixel(x, y, x2, 245, second) ? colour : 0;
    });

    // 2000, 1000, 5000 and 2000 Hz for 100 ms each, 50 ms apart, then a
    // second's pause.
    const std::vector<ToneRecord> tones = host.tones();
    // An assertion that ends the test, as the lines below index four elements.
    ASSERT_EQ(tones.size(), 4u);
    EXPECT_TRUE(SameTone(tones[0], 0, 2000, 100));
    EXPECT_TRUE(SameTone(tones[1], 150, 1000, 100));
    EXPECT_TRUE(SameTone(tones[2], 300, 5000, 100));
    EXPECT_TRUE(SameTone(tones[3], 450, 2000, 100));
    // The last tone ends at 450 + 100 = 550 ms and the pause adds 1000, so there is no 50 ms gap
    // after the last tone.
    EXPECT_EQ(host.now_ms(), 1550u);
}

TEST_F(RecordCheckTest, BothLinesStartAtTheSameColumnWhenTheyAreAsLong) {
    Cube::DrawCount();
    COUNT = 40000;  // " COUNT  40000" has the 13 characters of " VICTORY !!! "
    Result();
    // Columns are the outer loop, so the first lit pixel found is in the leftmost lit column of
    // the rows y1 to y2; -1 means that nothing is lit there.
    auto first_lit_column = [](int y1, int y2) {
        for (int x = 0; x <= getmaxx(); ++x)
            for (int y = y1; y <= y2; ++y)
                if (getpixel(x, y) != 0) return x;
        return -1;
    };
    // Both begin with a blank, then a letter whose first column is lit.
    EXPECT_EQ(first_lit_column(235, 242), 215 + 8);
    // Thirteen characters start at 267 - 52 = 215, and the blank takes 8 pixels, so the first lit
    // column is 223. Rows 245 to 252 are the eight of the second line.
    EXPECT_EQ(first_lit_column(245, 252), 215 + 8);
}

TEST_F(RecordCheckTest, ASilencedGameKeepsThePauseButNotTheFanfare) {
    SOUND_OFF = 0x31;
    COUNT = 12;
    Result();
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "12");
    EXPECT_TRUE(host.tones().empty());
    // With sound the clock would stand at 1550. The 550 ms of tones and gaps are dropped with the
    // fanfare, and the second's pause remains.
    EXPECT_EQ(host.now_ms(), 1000u);
}

TEST_F(RecordCheckTest, ARecordThatCannotBeSavedIsReportedOnceGraphicsModeIsLeft) {
    fs::create_directory("result.txt");  // fails for every user, root too
    // A folder in the record's place reads as 0, so 5 beats it and a save is tried.
    COUNT = 5;
    ::testing::internal::CaptureStderr();
    Result();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing while the screen is shown";
    EXPECT_TRUE(fs::is_directory("result.txt"));
    EXPECT_EQ(FolderEntries(), kRecordOnly);

    ::testing::internal::CaptureStderr();
    // Leaving graphics mode is what prints the message that Result() held back; the first capture
    // above had to stay empty.
    closegraph();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(err.rfind("cubefall: the new record was not saved: ", 0), 0u) << err;
    // back() on an empty string is undefined, so the test ends here if nothing was printed.
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
    // Exactly one line end, and it is the last character: the failure is told once, on one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Whether another game could take the record's lock at this moment.
bool LockIsFree() {
    // A descriptor of its own is needed: flock locks belong to the open file, so this one
    // conflicts with a RecordFile's lock even within one process. A folder that cannot be opened
    // counts as not free.
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // LOCK_NB makes this a question instead of a wait. If the lock is got, the close below drops
    // it again, so asking leaves nothing locked.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST_F(RecordCheckTest, AGameEndingWhileAnotherSavesComparesWithWhatThatOneSaved) {
    struct Case {
        const char* what;
        unsigned other_score, score, stays;
        bool beaten;
    };
    // The order matters: the host's list of tones runs on from case to case, so the case that
    // expects silence has to come before the one with a fanfare.
    const Case cases[] = {
        {"the other game's record is higher", 50, 30, 50, false},
        {"this game's score is higher", 30, 50, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("result.txt", "10");
        // The other game holds the lock from before this check reads the
        // record until it has saved its own.
        RecordFile other("result.txt");
        // Taken before the thread starts, so Result() cannot read the old 10 however the two
        // threads are scheduled; it has to wait for the Unlock() in the saver.
        other.Lock();
        // A failed ASSERT returns from the test, which is harmless here but would destroy an
        // unjoined thread, and so end the program, if it came after the thread's start.
        ASSERT_EQ(other.Read(), 10);
        std::thread saver([&] {
            std::string error;
            EXPECT_TRUE(other.Replace(static_cast<std::uint16_t>(c.other_score), error)) << error;
            other.Unlock();
        });
        COUNT = static_cast<std::uint16_t>(c.score);
        Result();
        saver.join();
        EXPECT_EQ(ScopedTempDir::Read("result.txt"), std::to_string(c.stays));
        // The first case saves 50 over 10, then 30 fails to beat it and 50 stays. The second saves
        // 30, which 50 then beats. A previous value of 10 would mean that the check read before it
        // had the lock.
        EXPECT_EQ(platform.record_check.previous, c.other_score);
        EXPECT_EQ(platform.record_check.beaten, c.beaten);
        EXPECT_EQ(host.tones().empty(), !c.beaten);
    }
}

TEST_F(RecordCheckTest, TheLockIsHeldForTheSaveOnlyNotForTheCelebration) {
    WriteFile("result.txt", "10");
    int delays = 0, free_delays = 0;
    // Runs at the host's delays, which the fanfare and the pause go through, and asks at that
    // moment whether another game could have the lock.
    host.on_delay = [&] {
        ++delays;
        if (LockIsFree()) ++free_delays;
    };
    COUNT = 20;
    Result();
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "20");
    // Without this the comparison below would also hold for 0 and 0, when no delay was seen at
    // all.
    EXPECT_GT(delays, 0);
    EXPECT_EQ(free_delays, delays) << "another game would wait for the fanfare";
    EXPECT_TRUE(LockIsFree());
}

TEST_F(RecordCheckTest, AFirstRecordMakesThePlayersDataFolder) {
    // Neither data nor data/cubefall exists yet, so the save has to make both levels before it can
    // lock the folder and write in it.
    platform.record_folder = "data/cubefall/";
    COUNT = 8;
    Result();
    EXPECT_EQ(ScopedTempDir::Read("data/cubefall/result.txt"), "8");
    EXPECT_EQ(fs::directory_iterator("data/cubefall")->path().filename(), "result.txt");
    // Together with the name checked above, a count of one shows that result.txt is alone in the
    // folder.
    EXPECT_EQ(std::distance(fs::directory_iterator("data/cubefall"), fs::directory_iterator()), 1)
        << "the new folder was locked, with no lock file in it";
    EXPECT_TRUE(platform.record_check.save_error.empty()) << platform.record_check.save_error;
}

TEST_F(RecordCheckTest, ARecordThatMayNotBeReplacedStaysAndTheVictoryShowsWhy) {
    // "abc" has no number and reads as 0, so a score of 3 beats it and the save gets as far as the
    // file's mode.
    WriteFile("result.txt", "abc");
    fs::permissions("result.txt", fs::perms(0444));
    COUNT = 3;
    ::testing::internal::CaptureStderr();
    Result();
    closegraph();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "abc");
    // `beaten` tells how the scores compare, not whether the save worked; `save_error` holds that,
    // and the message below is the same text after a fixed beginning.
    EXPECT_TRUE(platform.record_check.beaten);
    EXPECT_EQ(platform.record_check.save_error, "result.txt is read-only (mode 0444)");
    EXPECT_EQ(err, "cubefall: the new record was not saved: result.txt is read-only (mode 0444)\n");
    EXPECT_EQ(host.tones().size(), 4u) << "the victory is celebrated all the same";
}

// ---------------------------------------------------------------- the file

// A record check's save: locked, read, replaced.
bool Save(const std::string& path, std::uint16_t value, std::string& error,
          RecordFileCalls calls = RecordFileCalls::System()) {
    RecordFile file(path, std::move(calls));
    // The outcome is not looked at, so a test whose folder cannot be locked still goes on to
    // Replace() and gets its error.
    file.Lock();
    file.Read();
    return file.Replace(value, error);
}

// lstat looks at a link itself and not at its target, and the mask drops the file type but keeps
// the permission and special bits. A missing file gives 0, which no test here expects.
unsigned Mode(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(RecordFile, ReadsTheNumberAtTheStartOrZero) {
    ScopedTempDir folder;
    struct Case {
        const char* what;
        std::optional<std::string> content;
        unsigned record;
    };
    // A number that fits 64 bits keeps its low 16: 65536 gives 0, 65537 gives 1, and
    // 18446744073709551615, all 64 bits set, gives 65535. One more no longer fits and gives 0. The
    // binary case states its length because its first byte is NUL, which would otherwise end the
    // string. In the last case the digits lie at offsets 510 to 514, across offset 512.
    const Case cases[] = {
        {"missing", std::nullopt, 0},
        {"empty", "", 0},
        {"whitespace only", " \n\t \n", 0},
        {"plain", "42", 42},
        {"leading spaces", "  42", 42},
        {"leading vertical tab and form feed", "\v\f42", 42},
        {"line end", "42\n", 42},
        {"letters", "abc", 0},
        {"negative", "-5", 0},
        {"negative after spaces", "  -5", 0},
        {"plus sign, as a stream reads it", "+7", 7},
        {"a sign and no digits", "+x", 0},
        {"largest", "65535", 65535},
        {"one too large: low 16 bits", "65536", 0},
        {"low 16 bits", "65537", 1},
        {"the largest number a stream reads", "18446744073709551615", 65535},
        {"one more than that", "18446744073709551616", 0},
        {"thirty digits", "123456789012345678901234567890", 0},
        {"trailing junk", "12abc", 12},
        {"binary junk", std::string("\x00\xff\x7f\x01", 4), 0},
        // The file is read a piece at a time; the number may lie anywhere.
        {"far after white space", std::string(5000, ' ') + "77", 77},
        {"split between two pieces", std::string(510, '\n') + "12345", 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("result.txt");
        if (c.content) WriteFile("result.txt", *c.content);
        EXPECT_EQ(ReadRecord("result.txt"), c.record);
        if (c.content) {
            // The same text must give the same number whether it is read from a file in pieces or
            // parsed from memory in one go.
            EXPECT_EQ(ParseRecord(*c.content), c.record);
        }
    }
    fs::remove("result.txt");
    fs::create_directory("result.txt");
    EXPECT_EQ(ReadRecord("result.txt"), 0) << "a folder named result.txt";
}

TEST(RecordFile, WritingReplacesTheRecordWholeAndLeavesNothingElse) {
    ScopedTempDir folder;
    std::string error;
    ASSERT_TRUE(Save("result.txt", 7, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "7");
    // Longer than the record that follows: writing 65535 over it without cutting the rest would
    // leave "655356" and a line end.
    WriteFile("result.txt", "123456\n");
    ASSERT_TRUE(Save("result.txt", 65535, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "65535");
    // Replace() does not compare scores: 0 takes the place of 65535. Beating the record is decided
    // by its caller.
    ASSERT_TRUE(Save("result.txt", 0, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "0");
    EXPECT_EQ(FolderEntries(), kRecordOnly);
    // A missing file reads as 0 as well, so it is the text check above that proves the 0 was
    // written.
    EXPECT_EQ(ReadRecord("result.txt"), 0);
}

TEST(RecordFile, AFailedWriteSaysWhyAndLeavesNoOtherFile) {
    ScopedTempDir folder;
    fs::create_directory("result.txt");
    std::string error;
    EXPECT_FALSE(Save("result.txt", 9, error));
    EXPECT_EQ(error, "result.txt is a folder, not a regular file");
    EXPECT_TRUE(fs::is_directory("result.txt"));
    EXPECT_EQ(FolderEntries(), kRecordOnly);

    // A file where the record's folder should be.
    fs::remove_all("result.txt");
    WriteFile("plain", "x");
    // Cleared so that the text checked next cannot be left over from the first failure.
    error.clear();
    EXPECT_FALSE(Save("plain/result.txt", 9, error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"plain"});
}

TEST(RecordFile, InAReadOnlyFolderTheOldRecordStays) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from writing";
    ScopedTempDir folder;
    WriteFile("result.txt", "12");
    // Files in the folder can still be opened, but none can be made or renamed there, which a
    // replacement needs.
    ASSERT_EQ(::chmod(".", 0555), 0);
    std::string error;
    RecordFile file("result.txt");
    file.Lock();
    EXPECT_TRUE(file.locked()) << "the folder is locked, though nothing may be made in it";
    EXPECT_EQ(file.Read(), 12) << "the record is read all the same";
    // Kept in a variable so that the folder is writable again before the checks and before the
    // temporary folder is removed.
    const bool written = file.Replace(99, error);
    ::chmod(".", 0755);
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "12");
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});
}

// Whatever is in the record's place and cannot be read, or may not be
// written, counts as no record and stays as it is.
TEST(RecordFile, WhatCannotBeReadOrMayNotBeWrittenIsNeverReplaced) {
    struct Case {
        const char* what;
        // A function and not ready-made content, because it has to run once the case's own
        // temporary folder is in place.
        std::function<void()> make;
        RecordFileCalls calls;
        unsigned record;
        const char* error;
    };
    // A copy of the system's calls with only the read exchanged, so opening, locking and checking
    // the file are real.
    RecordFileCalls read_error = RecordFileCalls::System();
    // Sets errno before returning -1, as the real call does, since the message expected below is
    // made from it.
    read_error.read = [](int, void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    // The read-only record still counts as 99, yet a higher 500 may not replace it. /dev/null can
    // be written, so it is the kind of file that rules it out, not its permissions.
    const Case cases[] = {
        {"read-only, even for root",
         [] {
             WriteFile("result.txt", "99");
             fs::permissions("result.txt", fs::perms(0444));
         },
         RecordFileCalls::System(), 99, "result.txt is read-only (mode 0444)"},
        {"a link to a device", [] { fs::create_symlink("/dev/null", "result.txt"); }, RecordFileCalls::System(), 0,
         "result.txt is a link to a device (/dev/null)"},
        {"a read error", [] { WriteFile("result.txt", "99"); }, read_error, 0,
         "cannot read result.txt: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir folder;
        c.make();
        // symlink_status does not follow a link, so a link that was replaced by a regular file
        // would show as another type.
        const auto before = fs::symlink_status("result.txt");
        RecordFile file("result.txt", c.calls);
        file.Lock();
        EXPECT_EQ(file.Read(), c.record);
        std::string error;
        EXPECT_FALSE(file.Replace(500, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fs::symlink_status("result.txt").type(), before.type());
        EXPECT_EQ(fs::symlink_status("result.txt").permissions(), before.permissions());
        // For the link a read would go to the device, so only the regular files have their text
        // compared. This read does not use the faulty calls.
        if (before.type() == fs::file_type::regular) {
            EXPECT_EQ(ScopedTempDir::Read("result.txt"), "99");
        }
        EXPECT_EQ(FolderEntries(), kRecordOnly);
    }
}

TEST(RecordFile, AWriteThatFailsOnTheWaySaysHowFarItGot) {
    struct Case {
        const char* what;
        // Puts faulty calls into the table it is given; the int counts calls, for faults that
        // happen only the first few times or only after them.
        std::function<void(RecordFileCalls&, int& calls)> fault;
        const char* error;  // empty: the record is saved in the end
    };
    // Returns the usual -1 with errno set, so that a fake call fails just as a system call would.
    auto fail_with = [](int err) {
        errno = err;
        return -1;
    };
    const Case cases[] = {
        {"short writes go on with the rest",
         [](RecordFileCalls& f, int&) {
             // Writes one byte whatever was asked, so the five bytes of the record take five
             // calls.
             f.write = [](int fd, const void* p, std::size_t) {
                 return ::write(fd, p, 1);
             };
         },
         ""},
        {"an interrupted write is tried again",
         [&](RecordFileCalls& f, int& n) {
             // `w` holds a copy of the call from before the exchange; going through f.write here
             // would call this function again without end. The first three calls fail and the
             // fourth writes.
             f.write = [&, w = f.write](int fd, const void* p, std::size_t k) -> ssize_t {
                 return n++ < 3 ? fail_with(EINTR) : w(fd, p, k);
             };
         },
         ""},
        {"an interrupted fsync is tried again",
         [&](RecordFileCalls& f, int& n) {
             f.fsync = [&, s = f.fsync](int fd) {
                 return n++ < 2 ? fail_with(EINTR) : s(fd);
             };
         },
         ""},
        {"a full disk after two bytes",
         [&](RecordFileCalls& f, int& n) {
             // The first call really writes two bytes and the second fails, which gives the "2 of
             // 5" in the message.
             f.write = [&](int fd, const void* p, std::size_t) -> ssize_t {
                 return n++ == 0 ? ::write(fd, p, 2) : fail_with(ENOSPC);
             };
         },
         "wrote 2 of 5 bytes: No space left on device"},
        {"a write that writes nothing",
         [](RecordFileCalls& f, int&) {
             // Returns 0 and leaves errno alone, so the message can give the count but no reason.
             f.write = [](int, const void*, std::size_t) -> ssize_t {
                 return 0;
             };
         },
         "wrote 0 of 5 bytes"},
        {"a write error",
         [&](RecordFileCalls& f, int&) {
             f.write = [&](int, const void*, std::size_t) -> ssize_t {
                 return fail_with(EIO);
             };
         },
         "Input/output error"},
        {"fsync fails",
         [&](RecordFileCalls& f, int&) {
             f.fsync = [&](int) {
                 return fail_with(EIO);
             };
         },
         "Input/output error"},
        {"the mode cannot be set",
         [&](RecordFileCalls& f, int&) {
             f.fchmod = [&](int, mode_t) {
                 return fail_with(EPERM);
             };
         },
         "Operation not permitted"},
        {"the rename fails",
         [&](RecordFileCalls& f, int&) {
             // By now the new file is written in full under its own name, so this case checks that
             // it is removed and the old record kept.
             f.rename = [&](int, const char*, const char*) {
                 return fail_with(EXDEV);
             };
         },
         "cannot replace result.txt: Invalid cross-device link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedTempDir folder;
        // Old and new record are both five digits, so a mix of the two would show in the text, and
        // the messages speak of 5 bytes.
        WriteFile("result.txt", "11111");
        RecordFileCalls calls = RecordFileCalls::System();
        // The faulty calls hold this by reference, so it has to live until Save() returns; a new
        // one for each case starts the count at 0.
        int count = 0;
        c.fault(calls, count);
        std::string error;
        const bool saved = Save("result.txt", 22222, error, calls);
        const std::string want = c.error;
        EXPECT_EQ(saved, want.empty()) << error;
        if (!want.empty()) {
            EXPECT_NE(error.find(want), std::string::npos) << error;
        }
        // "Success" is the text for errno 0, and would appear if a write of 0 bytes were reported
        // as a system error.
        EXPECT_EQ(error.find("Success"), std::string::npos) << error;
        EXPECT_EQ(ScopedTempDir::Read("result.txt"), saved ? "22222" : "11111");
        // Holds for the failures as for the saves: the half-made file is gone either way.
        EXPECT_EQ(FolderEntries(), kRecordOnly);
    }
}

TEST(RecordFile, TheNewRecordKeepsTheOldOnesModeOrTakesTheUsualOne) {
    ScopedTempDir folder;
    std::string error;
    WriteFile("result.txt", "1");
    fs::permissions("result.txt", fs::perms(0640));
    ASSERT_TRUE(Save("result.txt", 2, error)) << error;
    EXPECT_EQ(Mode("result.txt"), 0640u);
    // Only the group may write under 0464, and the save still goes through, while 0444 with no
    // write bit at all is refused.
    fs::permissions("result.txt", fs::perms(0464));  // any write permission will do
    ASSERT_TRUE(Save("result.txt", 3, error)) << error;
    EXPECT_EQ(Mode("result.txt"), 0464u);

    fs::remove("result.txt");
    // With no old record to copy from, the mode comes from the umask: 0666 without the bits of 027
    // is 0640. The mask belongs to the whole process, so it is put back before the ASSERT can
    // leave the test.
    const mode_t mask = ::umask(027);
    const bool saved = Save("result.txt", 4, error);
    ::umask(mask);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(Mode("result.txt"), 0640u);
}

TEST(RecordFile, NewFilesLeftByAKilledSaveAreRemovedByTheNextOneUnderTheLock) {
    ScopedTempDir folder;
    // Left behind by a save killed half way: all ours, all regular files.
    const std::vector<std::string> stale = {"result.txt.Ab12Cd", "result.txt.zzzzzz", "result.txt.000000"};
    // Not of that pattern, not a file, or not ours: none of our business.
    const std::set<std::string> others = {"result.txt.lock",   "result.txt.Ab12C",  "result.txt.Ab12Cde",
                                          "result.txt.Ab-2Cd", "result.txt.DirDir", "result.txt.LnkLnk",
                                          "other.txt.Ab12Cd",  "result.txtAb12Cd"};
    for (const auto& name : stale) WriteFile(name, "2");
    for (const auto& name : others) WriteFile(name, "keep");
    // The loop above made these two as plain files; they give way to a folder and a link whose
    // names do fit the pattern.
    fs::remove("result.txt.DirDir");
    fs::create_directory("result.txt.DirDir");
    fs::remove("result.txt.LnkLnk");
    // Points at a file that the save removes. The link must stay even so, and the listing still
    // shows it, as names are listed without following them.
    fs::create_symlink("result.txt.Ab12Cd", "result.txt.LnkLnk");
    std::set<std::string> left = others;
    left.insert("result.txt");
    // Only root can give a file to another user, so the case of a fitting name with a foreign
    // owner is left out for everyone else.
    if (geteuid() == 0) {
        WriteFile("result.txt.NobodY", "2");
        ASSERT_EQ(::chown("result.txt.NobodY", 65534, 65534), 0);
        left.insert("result.txt.NobodY");
    }

    std::string error;
    ASSERT_TRUE(Save("result.txt", 5, error)) << error;
    EXPECT_EQ(FolderEntries(), left);
    EXPECT_EQ(ScopedTempDir::Read("result.txt.lock"), "keep") << "an older game's lock file is left alone";

    // Without the lock another game's file, written this very moment, could
    // look the same: nothing is removed.
    WriteFile("result.txt.Ab12Cd", "2");
    RecordFile file("result.txt");
    // There is no Lock() before this, which is the whole difference from Save(): the record is
    // still replaced, but the leftover stays.
    file.Read();
    ASSERT_TRUE(file.Replace(6, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "6");
    EXPECT_TRUE(fs::exists("result.txt.Ab12Cd"));
}

// Where the folder cannot be opened to be locked (a folder the player may
// write but not read, as a network disk that cannot lock a folder), the lock
// is on result.txt.lock beside the record instead: made there, and never
// followed through a link.
TEST(RecordFile, AFolderThatCannotBeOpenedIsLockedThroughALockFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from opening a folder";
    ScopedTempDir folder;
    // Write and search without read: opening the folder for its lock fails, while a file in it can
    // still be made by name.
    ASSERT_EQ(::chmod(".", 0300), 0);
    RecordFile file("result.txt");
    RecordFile other("result.txt");
    // A limit of 0 asks once and does not wait, so the held lock shows at once as kTimedOut.
    const LockWait now{.limit = std::chrono::milliseconds(0), .quit = {}};
    EXPECT_EQ(file.Lock(now), LockOutcome::kLocked);
    EXPECT_EQ(other.Lock(now), LockOutcome::kTimedOut);
    EXPECT_EQ(other.lock_name(), "result.txt.lock");
    file.Unlock();
    EXPECT_EQ(other.Lock(now), LockOutcome::kLocked);
    other.Unlock();
    // That the file is there to be removed shows that Unlock() leaves it in the folder.
    ASSERT_EQ(::unlink("result.txt.lock"), 0);
    // The target does not exist, so opening the lock file through the link would create
    // "elsewhere"; the last check, made once the folder can be read again, shows that this did not
    // happen.
    ASSERT_EQ(::symlink("elsewhere", "result.txt.lock"), 0);
    EXPECT_EQ(file.Lock(now), LockOutcome::kNoLock) << "a lock file is never followed through a link";
    ::chmod(".", 0755);
    EXPECT_FALSE(fs::exists("elsewhere"));
}

}  // namespace
}  // namespace cubefall::testing
