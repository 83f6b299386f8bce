// SPDX-License-Identifier: GPL-2.0-or-later
// The player's best games: their order and the tenth place, the lines of the
// list and what does not read in them, a game whose recording is gone, the
// turn another window holds, and the name typed for a game.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/sdl/best_games.h"
#include "hosts/sdl/name_entry.h"
#include "support/temp_dir.h"

namespace cubefall {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;

// Checks the best games from the single line up to the folder on disk. PlaceAmong, FormatBestLine
// and ParseBestLine are tried on plain values, and NameEntry is fed key words one at a time. The
// BestGamesStore tests then use a real temporary folder with best-games.txt, last-name.txt and the
// recordings under best. There a game goes in through add, which needs the folder's lock, and
// comes back through read, which looks at each line and its recording and reports what it leaves
// out in passed_over.
constexpr std::time_t kDay = 1798761600;  // 2027-01-01T00:00:00Z
// A recording that read accepts: its commands are known ones and none of them sets up the board.
constexpr const char* kRecording = "# cubefall test\nscreen vga\nseed 7\nrecord 0\nkey 100 esc\n";

// The recording's name stays empty because add chooses it, from the time the game was played.
BestGame Game(unsigned score, std::uint64_t length_ms, std::time_t played_at, std::string name = "Ada") {
    return BestGame{.score = score,
                    .level = 3,
                    .length_ms = length_ms,
                    .played_at = played_at,
                    .name = std::move(name),
                    .recording = {}};
}

// The folders come first, since ofstream makes a file but not the folder it goes in. The stream is
// a temporary, closed at the end of its statement, so the text can be read as soon as Write
// returns.
void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Keeps the list's order, so comparing the result checks the ranking as well as which games are
// there.
std::vector<unsigned> Scores(const std::vector<BestGame>& games) {
    std::vector<unsigned> scores;
    for (const BestGame& g : games) scores.push_back(g.score);
    return scores;
}

TEST(BestGames, PlaceByScoreThenTheShorterThenTheEarlier) {
    // Ten kept, best first: scores 100 down to 10, each 60 s long, a day
    // apart; the tenth is (10, 60 s, day 9).
    std::vector<BestGame> kept;
    // Entry 3 is (70, 60 s, day 3), the game that the ties below are measured against.
    for (int i = 0; i < 10; ++i) kept.push_back(Game(100 - 10 * i, 60'000, kDay + i * 86400));
    struct Case {
        const char* what;
        BestGame game;
        // Counted from 0; nullopt means the game is not kept.
        std::optional<std::size_t> place;
    };
    // The first difference decides. A 55 has 100 down to 60 above it, five games, so its place is
    // 5. Against the 70 at place 3, a game of 59,999 ms takes that place although it is much
    // later, while one of 60,001 ms goes to 4 although it is earlier: length outranks date. A full
    // tie goes below the game already kept, which at the tenth place means out.
    const Case cases[] = {
        {"the best of all", Game(500, 90'000, kDay + 99 * 86400), 0},
        {"between two", Game(55, 60'000, kDay), 5},
        {"a score tied, shorter", Game(70, 59'999, kDay + 99 * 86400), 3},
        {"a score tied, longer", Game(70, 60'001, kDay - 86400), 4},
        {"score and length tied, earlier", Game(70, 60'000, kDay), 3},
        {"tied in everything: below", Game(70, 60'000, kDay + 3 * 86400), 4},
        {"the tenth, shorter", Game(10, 30'000, kDay + 99 * 86400), 9},
        {"the tenth, earlier", Game(10, 60'000, kDay), 9},
        {"tied with the tenth", Game(10, 60'000, kDay + 9 * 86400), std::nullopt},
        {"below the tenth", Game(9, 1, kDay), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PlaceAmong(kept, c.game), c.place) << c.what;
    // A list not yet full takes every game with a score, and none without.
    kept.resize(3);
    // 100, 90 and 80 are left, so a score of 1 goes to the end, at place 3.
    EXPECT_EQ(PlaceAmong(kept, Game(1, 1, kDay)), 3u);
    EXPECT_EQ(PlaceAmong(kept, Game(0, 1, kDay)), std::nullopt);
    EXPECT_EQ(PlaceAmong({}, Game(0, 1, kDay)), std::nullopt);
}

TEST(BestGames, ALineReadsBackAsWrittenAndAnythingElseIsRefused) {
    // 23,400 seconds past midnight is 06:30:00. The name has spaces and a '#' in it, which works
    // because it is the last field and takes the rest of the line.
    BestGame game = Game(412, 95'120, kDay + 23'400, "Ada L. #1");
    // A level may be negative, unlike a score, so the minus sign has to survive the round trip.
    game.level = -2;
    game.recording = "game-20270101-063000.txt";
    const std::string line = FormatBestLine(game);
    EXPECT_EQ(line, "412 -2 95120 2027-01-01T06:30:00Z game-20270101-063000.txt Ada L. #1");
    EXPECT_EQ(ParseBestLine(line), game);
    // Apart from the empty line, each of these is a good line with one thing wrong, so a line that
    // gets through points to the rule that was lost.
    const char* broken[] = {
        "",
        "412 3 95120 2027-01-01T06:30:00Z game.txt",                          // no name
        "412 3 95120 2027-01-01T06:30:00Z game.txt ",                         // an empty one
        "70000 3 95120 2027-01-01T06:30:00Z game.txt Ada",                    // beyond a 16-bit score
        "+412 3 95120 2027-01-01T06:30:00Z game.txt Ada",                     // not as written
        "412 three 95120 2027-01-01T06:30:00Z game.txt Ada",                  // a level not a number
        "412 3 95120 2027-02-30T06:30:00Z game.txt Ada",                      // a day that is not
        "412 3 95120 2027-01-01 06:30 game.txt Ada",                          // another date's shape
        "412 3 95120 2027-01-01T06:30:00Z ../../.bashrc Ada",                 // a path elsewhere
        "412 3 95120 2027-01-01T06:30:00Z .game.txt Ada",                     // a hidden file
        "412 3 95120 2027-01-01T06:30:00Z game.txt Ada ",                     // a name ending in a space
        "412 3 95120 2027-01-01T06:30:00Z game.txt Ada\x1b[2J",               // a terminal's command
        "412 3 95120 2027-01-01T06:30:00Z game.txt Adalbert Augustus Smith",  // 24 characters
    };
    for (const char* b : broken) EXPECT_FALSE(ParseBestLine(b)) << b;
}

TEST(NameEntry, KeysAreTextUntilEnterOrEsc) {
    const auto typed = [](std::string_view text) {
        std::vector<std::uint16_t> words;
        for (const char c : text) words.push_back(TypedCharacter(c));
        return words;
    };
    // A key word has the scan code in its high byte and the character in its low byte, as the PC
    // BIOS gives them: 0x1C0D is key 0x1C with carriage return, 0x0D.
    constexpr std::uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kBackspace = 0x0E08;
    struct Case {
        const char* what;
        std::string offered;
        std::vector<std::uint16_t> words;
        NameEntry::Step step;
        std::string name;
    };
    // Words for kDone leave out the closing Enter, which the loop adds. Backspace takes "Ada" to
    // "Ad", and 'm' makes it "Adm". In the case of keys that are not text, 0x1071 and 0x1970 carry
    // 'q' and 'p' in their low bytes but also a scan code, so they are passed over, as is the
    // control character 0x7F; the name is one "q". With no usable name offered, "player" stands
    // in.
    std::vector<Case> cases = {
        {"typed", "", typed("Ada L"), NameEntry::Step::kDone, "Ada L"},
        {"the offered name kept", "Ada", {}, NameEntry::Step::kDone, "Ada"},
        {"the offered name changed", "Ada", {kBackspace, TypedCharacter('m')}, NameEntry::Step::kDone, "Adm"},
        {"spaces at the ends dropped", "", typed("  Bo  "), NameEntry::Step::kDone, "Bo"},
        {"cut at 20", "", typed("abcdefghijklmnopqrstuvwxyz"), NameEntry::Step::kDone, "abcdefghijklmnopqrst"},
        // Only a key's character with no key is text: Q and P are letters.
        {"keys are not text",
         "",
         {0x1071, 0x1970, 0x4B00, TypedCharacter('q'), TypedCharacter('\x7f')},
         NameEntry::Step::kDone,
         "q"},
        {"skipped: the offered name", "Ada", {TypedCharacter('x'), kEsc}, NameEntry::Step::kSkipped, "Ada"},
        {"skipped with none offered", "", {kEsc}, NameEntry::Step::kSkipped, "player"},
        {"an offered name that is none", "  ", {kEsc}, NameEntry::Step::kSkipped, "player"},
        // Enter does not end an empty name: it waits for one.
        {"no name yet", "", {kEnter, TypedCharacter(' ')}, NameEntry::Step::kTyping, "player"},
    };
    for (Case& c : cases) {
        NameEntry entry(c.offered);
        for (const std::uint16_t w : c.words) entry.feed(w);
        // Only the cases meant to finish get this Enter; the skipped and unfinished ones must
        // reach their step by their own words.
        if (c.step == NameEntry::Step::kDone) entry.feed(kEnter);
        EXPECT_EQ(entry.step(), c.step) << c.what;
        EXPECT_EQ(entry.name(), c.name) << c.what;
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty store in a
// folder of its own.
class BestGamesStore : public ::testing::Test {
protected:
    // Members are initialised in the order declared: folder needs dir, and best needs folder.
    // Neither data nor cubefall exists at this point, so the store has to make them itself.
    ScopedTempDir dir;
    std::string folder = (dir.path() / "data" / "cubefall").string();
    BestGames best{folder};

    // A game that earns no place is still a successful add: the call returns true and the place is
    // empty. A failed add is reported here, with its error, so callers need only look at the
    // place.
    std::optional<std::size_t> Add(const BestGame& game, BestGamesWait wait = {}) {
        BestGames::Added added;
        std::string error;
        EXPECT_TRUE(best.add(game, kRecording, wait, added, error)) << error;
        return added.place;
    }
};

TEST_F(BestGamesStore, TenKeptInOrderWithTheirRecordings) {
    // 7 and 11 share no factor, so the eleven scores are 10 to 20, each once, in mixed order: 10,
    // 17, 13, 20 and so on. The last one added, 14, finds ten games kept and pushes out the 10.
    for (int i = 0; i < 11; ++i) Add(Game(static_cast<unsigned>(10 + (i * 7) % 11), 60'000, kDay + i));
    const BestGamesList list = best.read();
    EXPECT_TRUE(list.passed_over.empty());
    EXPECT_EQ(Scores(list.games), (std::vector<unsigned>{20, 19, 18, 17, 16, 15, 14, 13, 12, 11}));
    // One recording each, named for its game; the one pushed out is gone.
    std::vector<std::string> files;
    for (const auto& f : fs::directory_iterator(fs::path(folder) / "best")) files.push_back(f.path().filename());
    EXPECT_EQ(files.size(), 10u);
    for (const BestGame& g : list.games) {
        EXPECT_EQ(ScopedTempDir::Read(best.recording_path(g)), kRecording);
        // The games are seconds apart, starting at midnight, so their time stamps agree up to the
        // minute.
        EXPECT_TRUE(g.recording.starts_with("game-20270101-0000")) << g.recording;
    }
    // A game no longer among the ten is not kept; the list stays.
    EXPECT_EQ(Add(Game(11, 60'000, kDay + 99)), std::nullopt);
    // The refused game equals the tenth in score and length and was played later, so the date
    // alone keeps it out.
    EXPECT_EQ(best.read().games, list.games);
}

TEST_F(BestGamesStore, WhatDoesNotReadIsPassedOverWithALineEach) {
    Write(fs::path(folder) / "best" / "good.txt", kRecording);
    Write(fs::path(folder) / "best" / "junk.txt", "screen vga\nseed 7\nrecord 0\njump 3\n");
    // This one has no unknown command, but read also refuses a recording that sets up the board.
    Write(fs::path(folder) / "best" / "board.txt", "screen vga\nseed 7\nrecord 0\ncell 0 13 1\n");
    Write(fs::path(folder) / "best-games.txt",
          "# a comment\n"
          "50 3 60000 2027-01-01T00:00:00Z good.txt Ada\n"
          "this line is no game\n"
          "40 3 60000 2027-01-01T00:00:00Z gone.txt Bo\n"
          "30 3 60000 2027-01-01T00:00:00Z junk.txt Cy\n"
          "20 3 60000 2027-01-01T00:00:00Z board.txt Di\n");
    const BestGamesList list = best.read();
    EXPECT_EQ(Scores(list.games), (std::vector<unsigned>{50}));
    // Has to stop the test on failure, since the loop below indexes four entries.
    ASSERT_EQ(list.passed_over.size(), 4u);
    // Each pair is where the trouble is and why. A line that reads is named by its player and
    // score; one that does not is quoted instead.
    const char* said[][2] = {{"line 3 does not read", "this line is no game"},
                             {"line 4 (Bo, 40)", "gone.txt: cannot be read: No such file"},
                             {"line 5 (Cy, 30)", "unknown command 'jump'"},
                             {"line 6 (Di, 20)", "sets up a score, cubes or a stop"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(list.passed_over[i].find(said[i][0]), std::string::npos) << list.passed_over[i];
        EXPECT_NE(list.passed_over[i].find(said[i][1]), std::string::npos) << list.passed_over[i];
        EXPECT_EQ(list.passed_over[i].find('\n'), std::string::npos);
    }
    // The next game written keeps the rest, and drops what did not read.
    EXPECT_EQ(Add(Game(45, 1000, kDay)), 1u);
    EXPECT_EQ(Scores(best.read().games), (std::vector<unsigned>{50, 45}));
    EXPECT_TRUE(best.read().passed_over.empty());
}

TEST_F(BestGamesStore, AnotherWindowsTurnIsWaitedForBoundedly) {
    // Also makes the folder, which must exist before it can be opened and locked below.
    Add(Game(50, 1000, kDay));
    // Another window holds the folder, as while it writes its game.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock lock belongs to the open file description, not to the process. The store's own
    // opening of the folder therefore conflicts with this one, just as another window's would.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    BestGames::Added added;
    std::string error;
    // With a limit of 0 the add gives up as soon as it finds the lock taken, and the message tells
    // how long it waited.
    EXPECT_FALSE(best.add(Game(60, 1000, kDay), kRecording, BestGamesWait{.limit_ms = 0, .quit = {}}, added, error));
    EXPECT_NE(error.find("waited 0 ms for the lock on the folder"), std::string::npos) << error;
    // The second try could wait a minute, so it is quit that must end it; the flag proves that
    // quit was asked.
    bool asked = false;
    EXPECT_FALSE(best.add(Game(60, 1000, kDay), kRecording,
                          BestGamesWait{.limit_ms = 60'000,
                                        .quit =
                                            [&] {
                                                asked = true;
                                                return true;
                                            }},
                          added, error));
    EXPECT_TRUE(asked);
    ::close(held);
    // Neither of the refused adds left anything in the list.
    EXPECT_EQ(Scores(best.read().games), (std::vector<unsigned>{50}));
    // With the lock let go, the same game goes in, above the 50.
    EXPECT_EQ(Add(Game(60, 1000, kDay)), 0u);
}

TEST_F(BestGamesStore, TheLastNameKept) {
    // With no file yet, the answer is an empty name and not an error.
    EXPECT_EQ(best.last_name(), "");
    std::string error;
    ASSERT_TRUE(best.keep_name("Ada L", error)) << error;
    EXPECT_EQ(best.last_name(), "Ada L");
    // One edited into no name is none.
    Write(fs::path(folder) / "last-name.txt", "\x1b]0;title\x07\n");
    // The escape and bell characters make the line unfit as a name, and it is answered as if none
    // had been kept.
    EXPECT_EQ(best.last_name(), "");
}

TEST(BestGamesFolders, ANameIsOnlyAskedForWhereTheGameCanBeKept) {
    ScopedTempDir dir;
    // An ordinary file where a folder is needed: nothing can be made beneath it, whatever rights
    // the test runs with.
    Write(dir.path() / "a-file", "x");
    std::string error;
    EXPECT_FALSE(BestGames((dir.path() / "a-file" / "cubefall").string()).prepare(error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
    EXPECT_FALSE(BestGames("").prepare(error));
}

}  // namespace
}  // namespace cubefall
