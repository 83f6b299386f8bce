// The record file and the check at the end of a game: a score that beats the
// record replaces it and is announced with a victory screen and a fanfare.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/cube.h"
#include "board/field.h"
#include "game/record_file.h"
#include "game/result.h"
#include "screen/globals.h"
#include "screen/platform/font8x8.h"
#include "screen/platform/graphics.h"
#include "support/board_fixture.h"
#include "support/temp_dir.h"

namespace cubefall::testing {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::set<std::string> FolderEntries() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(".")) names.insert(e.path().filename().string());
    return names;
}

// A game's screen in a fresh folder of its own.
class RecordCheckTest : public BoardTest {
protected:
    std::vector<std::uint8_t> Pixels() const { return platform.screen->pixels(); }
    bool SameTone(const ToneRecord& t, std::uint64_t start, unsigned hz, std::uint64_t length) const {
        return t.start_ms == start && t.hz == hz && t.length_ms == length;
    }

    ScopedTempDir folder;
};

TEST_F(RecordCheckTest, AScoreThatDoesNotBeatTheRecordChangesNothing) {
    struct Case {
        const char* what;
        std::optional<std::string> record;
        unsigned score;
    };
    const Case cases[] = {
        {"equal", "25", 25},
        {"lower", "25", 3},
        {"equal, as the file has it", "  25\n", 25},
        {"no record and no score", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("result.txt");
        if (c.record) WriteFile("result.txt", *c.record);
        COUNT = static_cast<std::uint16_t>(c.score);
        Cube::DrawCount();
        const auto before = Pixels();
        const std::uint64_t now = host.now_ms();
        Result();
        EXPECT_TRUE(before == Pixels());
        EXPECT_TRUE(host.tones().empty());
        EXPECT_EQ(host.now_ms(), now);
        if (c.record) EXPECT_EQ(ScopedTempDir::Read("result.txt"), *c.record);
        else EXPECT_FALSE(fs::exists("result.txt"));
        EXPECT_EQ(FolderEntries().size(), c.record ? 1u : 0u);
    }
}

// The text's glyphs with their top-left corner at (x0, y0) in `colour`.
bool TextPixel(int x, int y, int x0, int y0, const std::string& text) {
    const int dx = x - x0, dy = y - y0;
    if (dx < 0 || dy < 0 || dx >= 8 * static_cast<int>(text.size()) || dy >= 8) return false;
    return (glyph_for(static_cast<unsigned char>(text[dx / 8]))[dy] & (0x80 >> (dx % 8))) != 0;
}

struct Victory {
    const char* name;
    std::optional<std::string> record;
    unsigned score;
    const char* second_line;
};

class RecordVictoryTest : public RecordCheckTest, public ::testing::WithParamInterface<Victory> {};

INSTANTIATE_TEST_SUITE_P(
    Scores, RecordVictoryTest,
    ::testing::Values(Victory{"no_record", std::nullopt, 40000, " COUNT  40000"},  // shown unsigned
                      Victory{"beaten", "25", 37, " COUNT  37"},
                      // No real record in the file: any score beats it.
                      Victory{"negative_record", "-5", 1, " COUNT  1"}),
    [](const ::testing::TestParamInfo<Victory>& info) { return std::string(info.param.name); });

TEST_P(RecordVictoryTest, ANewRecordIsSavedAndAnnouncedWithAFanfare) {
    const Victory& c = GetParam();
    if (c.record) WriteFile("result.txt", *c.record);
    // The label sets the text style the announcement is drawn in, as in a game.
    Cube::DrawCount();
    COUNT = static_cast<std::uint16_t>(c.score);
    const int colour = getcolor();
    Result();

    EXPECT_EQ(ScopedTempDir::Read("result.txt"), std::to_string(c.score));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});

    // A cleared screen with two lines centred on the same column: " VICTORY !!! "
    // on (267, 239) and the score on (267, 249).
    const std::string first = " VICTORY !!! ", second = c.second_line;
    const int x1 = 267 - 4 * static_cast<int>(first.size()), x2 = 267 - 4 * static_cast<int>(second.size());
    int wrong = 0;
    for (int y = 0; y <= getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x) {
            const bool lit = TextPixel(x, y, x1, 235, first) || TextPixel(x, y, x2, 245, second);
            const int want = lit ? colour : 0;
            if (getpixel(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << getpixel(x, y) << ", want " << want;
        }
    EXPECT_EQ(wrong, 0);

    // 2000, 1000, 5000 and 2000 Hz for 100 ms each, 50 ms apart, then a
    // second's pause.
    const std::vector<ToneRecord> tones = host.tones();
    ASSERT_EQ(tones.size(), 4u);
    EXPECT_TRUE(SameTone(tones[0], 0, 2000, 100));
    EXPECT_TRUE(SameTone(tones[1], 150, 1000, 100));
    EXPECT_TRUE(SameTone(tones[2], 300, 5000, 100));
    EXPECT_TRUE(SameTone(tones[3], 450, 2000, 100));
    EXPECT_EQ(host.now_ms(), 1550u);
}

TEST_F(RecordCheckTest, BothLinesStartAtTheSameColumnWhenTheyAreAsLong) {
    Cube::DrawCount();
    COUNT = 40000;  // " COUNT  40000" has the 13 characters of " VICTORY !!! "
    Result();
    auto first_lit_column = [](int y1, int y2) {
        for (int x = 0; x <= getmaxx(); ++x)
            for (int y = y1; y <= y2; ++y)
                if (getpixel(x, y) != 0) return x;
        return -1;
    };
    // Both begin with a blank, then a letter whose first column is lit.
    EXPECT_EQ(first_lit_column(235, 242), 215 + 8);
    EXPECT_EQ(first_lit_column(245, 252), 215 + 8);
}

TEST_F(RecordCheckTest, ASilencedGameKeepsThePauseButNotTheFanfare) {
    SOUND_OFF = 0x31;
    COUNT = 12;
    Result();
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "12");
    EXPECT_TRUE(host.tones().empty());
    EXPECT_EQ(host.now_ms(), 1000u);
}

TEST_F(RecordCheckTest, ARecordThatCannotBeSavedIsReportedOnceGraphicsModeIsLeft) {
    fs::create_directory("result.txt");  // fails for every user, root too
    COUNT = 5;
    ::testing::internal::CaptureStderr();
    Result();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing while the screen is shown";
    EXPECT_TRUE(fs::is_directory("result.txt"));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});

    ::testing::internal::CaptureStderr();
    closegraph();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("cubefall: the new record was not saved: ", 0), 0u) << err;
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// ---------------------------------------------------------------- the file

TEST(RecordFile, ReadsTheNumberAtTheStartOrZero) {
    ScopedTempDir folder;
    struct Case {
        const char* what;
        std::optional<std::string> content;
        unsigned record;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 0},
        {"empty", "", 0},
        {"whitespace only", " \n\t \n", 0},
        {"plain", "42", 42},
        {"leading spaces", "  42", 42},
        {"line end", "42\n", 42},
        {"letters", "abc", 0},
        {"negative", "-5", 0},
        {"negative after spaces", "  -5", 0},
        {"largest", "65535", 65535},
        {"one too large: low 16 bits", "65536", 0},
        {"low 16 bits", "65537", 1},
        {"thirty digits", "123456789012345678901234567890", 0},
        {"trailing junk", "12abc", 12},
        {"binary junk", std::string("\x00\xff\x7f\x01", 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("result.txt");
        if (c.content) WriteFile("result.txt", *c.content);
        EXPECT_EQ(ReadRecord("result.txt"), c.record);
    }
    fs::remove("result.txt");
    fs::create_directory("result.txt");
    EXPECT_EQ(ReadRecord("result.txt"), 0) << "a folder named result.txt";
}

TEST(RecordFile, WritingReplacesTheRecordWholeAndLeavesNoOtherFile) {
    ScopedTempDir folder;
    std::string error;
    ASSERT_TRUE(WriteRecord("result.txt", 7, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "7");
    WriteFile("result.txt", "123456\n");
    ASSERT_TRUE(WriteRecord("result.txt", 65535, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "65535");
    ASSERT_TRUE(WriteRecord("result.txt", 0, error)) << error;
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "0");
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});
    EXPECT_EQ(ReadRecord("result.txt"), 0);
}

TEST(RecordFile, AFailedWriteSaysWhyAndLeavesNoOtherFile) {
    ScopedTempDir folder;
    fs::create_directory("result.txt");
    std::string error;
    EXPECT_FALSE(WriteRecord("result.txt", 9, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory("result.txt"));
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});

    error.clear();
    EXPECT_FALSE(WriteRecord("no-such-folder/result.txt", 9, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});
}

TEST(RecordFile, InAReadOnlyFolderTheOldRecordStays) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root from writing";
    ScopedTempDir folder;
    WriteFile("result.txt", "12");
    ASSERT_EQ(::chmod(".", 0555), 0);
    std::string error;
    const bool written = WriteRecord("result.txt", 99, error);
    ::chmod(".", 0755);
    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ScopedTempDir::Read("result.txt"), "12");
    EXPECT_EQ(FolderEntries(), std::set<std::string>{"result.txt"});
}

}  // namespace
}  // namespace cubefall::testing
