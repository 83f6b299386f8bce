// SPDX-License-Identifier: GPL-2.0-or-later
// Scenario scripts for headless games: what each line sets, and the message a
// bad line gets.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "recording/scenario.h"

namespace cubefall {
namespace {

// Through both readers, the stream's and the one of a script in memory (the
// browser page's), which must take and refuse the same scripts alike.
bool Parse(const std::string& text, Scenario& out, std::string& error) {
    // The copy starts with whatever the caller put in `out`, such as a seed of 77, so the last
    // comparison also covers a refused script: both scenarios must then still hold the same
    // starting values.
    Scenario in_memory = out;
    std::string memory_error;
    const bool memory_read = ParseScenarioText(text, in_memory, memory_error);
    std::istringstream in(text);
    const bool read = ParseScenario(in, out, error);
    // These are EXPECTs because gtest's fatal ASSERTs need a function that returns void. A
    // disagreement fails the calling test, which still gets the stream reader's result.
    EXPECT_EQ(memory_read, read);
    EXPECT_EQ(memory_error, error);
    EXPECT_TRUE(in_memory == out);
    return read;
}

// Flattens the scripted keys to plain pairs, which compare with == and print in a failure message;
// the order of `s.keys` is kept.
std::vector<std::pair<std::uint64_t, std::uint16_t>> Keys(const Scenario& s) {
    std::vector<std::pair<std::uint64_t, std::uint16_t>> keys;
    for (const ScriptedKey& k : s.keys) keys.emplace_back(k.time_ms, k.word);
    return keys;
}

TEST(ScenarioScript, EveryDirectiveSetsItsPart) {
    // The numbers sit at the ends of their ranges: 4294967295 fills 32 bits, 65535 fills 16, and
    // columns run to 6, rows to 13 and colours to 6. One cell line ends in CR LF while the others
    // end in LF, so a script may mix the two.
    const std::string script =
        "# a game on the low screen\n"
        "screen ega\n"
        "seed 4294967295\n"
        "\n"
        "score 65535\n"
        "record 65535\n"
        "   # an indented comment\n"
        "cell 0 13 1\n"
        "cell 6 0 6\r\n"
        "cell 3 5 2\n"
        "cell 3 5 4\n"  // the later one for a cell wins
        "key 100 left\n"
        "key 200 4d00\n"
        "key 50   space\n"  // kept in script order
        "key 50 FFFF\n"
        "until 9000\n";
    Scenario s;
    std::string error;
    // Fatal, since the checks below say nothing about a script that was not read.
    ASSERT_TRUE(Parse(script, s, error)) << error;
    EXPECT_EQ(s.screen.width, 640);
    EXPECT_EQ(s.screen.height, 350);
    EXPECT_EQ(s.seed, 4294967295u);
    // Must stop the test here when no score was set: dereferencing an empty optional on the next
    // line is undefined behaviour.
    ASSERT_TRUE(s.score);
    EXPECT_EQ(*s.score, 65535);
    EXPECT_EQ(s.record, std::optional<std::uint16_t>(65535));
    // Keyed by column, then row: "cell 6 0 6" becomes {6, 0} with colour 6. Four cell lines leave
    // three entries.
    const std::map<std::pair<int, int>, int> cells = {{{0, 13}, 1}, {{6, 0}, 6}, {{3, 5}, 4}};
    EXPECT_EQ(s.cells, cells);
    const std::vector<std::pair<std::uint64_t, std::uint16_t>> keys = {
        {100, 0x4B00}, {200, 0x4D00}, {50, 0x3920}, {50, 0xFFFF}};
    EXPECT_EQ(Keys(s), keys);
    ASSERT_TRUE(s.until);
    EXPECT_EQ(*s.until, 9000u);
}

TEST(ScenarioScript, AnEmptyScriptIsAGameOnTheHighScreenWithSeedOne) {
    // A script with no lines and one of blank lines and comments must give the same defaults.
    for (const char* script : {"", "\n\n# nothing\n"}) {
        Scenario s;
        std::string error;
        ASSERT_TRUE(Parse(script, s, error)) << error;
        EXPECT_EQ(s.screen.height, 480);
        EXPECT_EQ(s.seed, 1u);
        EXPECT_FALSE(s.score);
        EXPECT_FALSE(s.record) << "the record comes from result.txt";
        EXPECT_TRUE(s.cells.empty());
        EXPECT_TRUE(s.keys.empty());
        EXPECT_FALSE(s.until);
    }
    // A zero that is given differs from a value left out: score and until then hold 0 instead of
    // being empty, and seed 0 replaces the default of 1.
    Scenario s;
    std::string error;
    ASSERT_TRUE(Parse("screen vga\nseed 0\nscore 0\nuntil 0\n", s, error)) << error;
    EXPECT_EQ(s.screen.height, 480);
    EXPECT_EQ(s.seed, 0u);
    EXPECT_EQ(s.score, std::optional<std::uint16_t>(0));
    EXPECT_EQ(s.until, std::optional<std::uint64_t>(0));
}

TEST(ScenarioScript, ABadLineIsNamedByItsNumber) {
    // The cases without a note are mostly values one step outside their range: seed 4294967296,
    // score 65536, column 7, row 14, colours 0 and 7. A key word needs exactly four hex digits and
    // must not be zero, and key names are lower case.
    const char* bad[] = {
        "jump 3",            // unknown command
        "seed",              // missing argument
        "seed 1 2",          // extra argument
        "cell 0 0",          // missing argument
        "key 100",           // missing argument
        "key 100 left now",  // extra argument
        "screen",            // missing argument
        "screen xga",
        "seed -1",
        "seed 4294967296",
        "seed abc",
        "seed 12x",
        "score 65536",
        "score -1",
        "record 65536",
        "record -1",
        "record 1e3",
        "record",
        "cell 7 0 1",
        "cell 0 14 1",
        "cell 0 0 0",
        "cell 0 0 7",
        "cell -1 0 1",
        "key -1 left",
        "key 0 0000",
        "key 0 12345",
        "key 0 zz",
        "key 0 4b0",
        "key 0 LEFT",
        "until -5",
    };
    // Three good lines come first, so the bad one is line 4.
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        Scenario s;
        s.seed = 77;
        std::string error;
        // Comments and blank lines count towards the line number, and the valid line after the bad
        // one must not change which line is reported.
        EXPECT_FALSE(Parse(std::string("# header\nseed 5\n\n") + line + "\nuntil 10\n", s, error));
        // A search backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
        EXPECT_GT(error.size(), 8u) << "says what is wrong";
        EXPECT_EQ(s.seed, 77u) << "a failed parse leaves the scenario alone";
    }
}

TEST(ScenarioScript, ADirectiveGivenTwiceIsAnError) {
    // Repeating the same value is refused too, even a zero, so the reader has to go by whether the
    // directive was given and not by its value. Cells differ: there a second line for the same
    // place is allowed.
    for (const char* twice : {"until 10\nuntil 20\n", "score 1\nscore 1\n", "record 0\nrecord 0\n"}) {
        SCOPED_TRACE(twice);
        Scenario s;
        std::string error;
        EXPECT_FALSE(Parse(std::string("seed 3\n") + twice, s, error));
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    }
}

// A script of other players' making: a NUL byte, a line past the limit or a
// script past its size is refused, and what is just within is not.
TEST(ScenarioScript, WhatAScriptMayHold) {
    // As long as a line may be. A '#' in front makes it one too long; `longest.substr(1)` drops a
    // character to make room for the '#', which gives exactly the limit.
    const std::string longest(kScriptMaxLineChars, 'x');
    // Builds a readable script of exactly `bytes` bytes. Whole comment lines of 2 + 1021 + 1 =
    // 1024 bytes come first, then newlines fill the rest: 2050 bytes are two comment lines and two
    // empty ones.
    auto lines_of = [](std::size_t bytes) {
        std::string text;
        const std::string line = "# " + std::string(1021, 'z') + '\n';  // 1 KB
        while (text.size() + line.size() <= bytes) text += line;
        return text + std::string(bytes - text.size(), '\n');
    };
    // The strings with a NUL are built with a length, because from the pointer alone they would
    // end at the first NUL. The CR cases fix what counts towards the limit: a CR before LF or at
    // the end of the script does not, one followed by another character does.
    const struct {
        const char* name;
        std::string text;
        const char* error;  // nullptr: read
    } cases[] = {
        {"a NUL byte", std::string("seed 5\nkey 10 es\0c\n", 20), "line 2: holds a NUL byte"},
        {"a NUL byte in a comment", std::string("seed 5\n\n#\0\n", 12), "line 3: holds a NUL byte"},
        {"a line one past the limit", "seed 5\n#" + longest + "\n", "line 2: longer than 4096 characters"},
        {"the longest line", "seed 5\n#" + longest.substr(1) + "\n", nullptr},
        {"the longest line ending in CR LF", "#" + longest.substr(1) + "\r\nseed 5\r\n", nullptr},
        {"the longest line and a CR at the end", "#" + longest.substr(1) + "\r", nullptr},
        {"a CR that ends no line past the limit", "#" + longest.substr(1) + "\rx\n",
         "line 1: longer than 4096 characters"},
        {"a script of 16 MB", lines_of(kScriptMaxBytes), nullptr},
        {"a byte more", lines_of(kScriptMaxBytes) + "\n", "more than 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.seed = 77;
        std::string error;
        const bool read = Parse(c.text, s, error);
        if (c.error) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(s.seed, 77u) << "a refused script leaves the scenario alone";
        } else {
            EXPECT_TRUE(read) << error;
        }
    }
}

// What a script's bytes are read as, from whichever way it came in (a file,
// stdin, a file dropped on the page): a UTF-8 byte-order mark at the very
// start is passed over, UTF-16 is refused as a whole, and nothing else is
// decoded. What a message quotes of a line is shown with its controls and
// stray bytes escaped, so that a line of another player's making cannot
// clear or retitle the terminal it is told in.
TEST(ScenarioScript, TheBytesOfAScript) {
    const std::string keys = " (left right up down space s q esc x enter, or a non-zero key word of 4 hex digits)";
    const auto bytes = [](const auto& literal) {
        return std::string(literal, sizeof literal - 1);
    };
    const struct {
        const char* name;
        std::string text;
        std::string error;          // empty: read
        const char* reads_as = "";  // when read: the script it is the same as
    } cases[] = {
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBFscreen ega\nseed 5\n", "", "screen ega\nseed 5\n"},
        {"a byte-order mark and nothing else", "\xEF\xBB\xBF", "", ""},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF# cubefall\r\nseed 5\r\n", "", "seed 5\n"},
        {"a byte-order mark past the start", "seed 5\n\xEF\xBB\xBFscreen ega\n",
         "line 2: unknown command '\xEF\xBB\xBFscreen'"},
        {"a byte-order mark cut short", "\xEF\xBB\nseed 5\n", "line 1: unknown command '\\xef\\xbb'"},
        {"UTF-16, little end first", bytes("\xFF\xFEs\0e\0e\0d\0 \0005\0\n\0"), "is UTF-16 text; save it as UTF-8"},
        {"UTF-16, big end first", bytes("\xFE\xFF\0s\0e\0e\0d"), "is UTF-16 text; save it as UTF-8"},
        {"UTF-16's mark alone", "\xFF\xFE", "is UTF-16 text; save it as UTF-8"},
        {"half of UTF-16's mark", "\xFF\n", "line 1: unknown command '\\xff'"},
        {"Latin-1 in a comment", "# caf\xE9, \x01\x7F\xFF\xFE\nseed 5\n", "", "seed 5\n"},
        {"Latin-1 in a directive", "seed 5\ncaf\xE9\n", "line 2: unknown command 'caf\\xe9'"},
        {"UTF-8 in a directive", "caf\xC3\xA9\n", "line 1: unknown command 'caf\xC3\xA9'"},
        {"terminal commands as a directive", "\x1B[2J\x1B[31mred\x1B]0;title\x07\n",
         "line 1: unknown command '\\x1b[2J\\x1b[31mred\\x1b]0;title\\x07'"},
        {"a terminal command as a key", "seed 5\nkey 10 \x1B[31m\n", "line 2: unknown key '\\x1b[31m'" + keys},
        {"a C1 control as a screen",
         "screen \xC2\x9B"
         "2J\n",
         "line 1: screen must be vga or ega, not '\\xc2\\x9b2J'"},
        {"a turn of direction as a screen", "screen \xE2\x80\xAEvga\n",
         "line 1: screen must be vga or ega, not '\\u202evga'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario s;
        s.seed = 77;
        std::string error;
        const bool read = Parse(c.text, s, error);
        if (!c.error.empty()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, c.error);
            continue;
        }
        ASSERT_TRUE(read) << error;
        Scenario plain;
        ASSERT_TRUE(ParseScenarioText(c.reads_as, plain, error)) << error;
        EXPECT_TRUE(s == plain);
    }
}

// A stream without end, as from a device: the reader stops soon after a limit
// is passed, having taken no more than the limit allows.
class EndlessBuf : public std::streambuf {
public:
    // The pattern must not be empty, as `underflow` reads its first character.
    explicit EndlessBuf(std::string pattern) : pattern_(std::move(pattern)) {}
    // Grows by a whole pattern at each refill, so it can run ahead of what the reader has used by
    // up to one pattern less a byte.
    std::size_t served = 0;

protected:
    // The stream calls this when its get area is used up, and also for the first read, when there
    // is none yet. Pointing the area at the same pattern again and never returning end of file
    // makes the stream endless.
    int_type underflow() override {
        setg(pattern_.data(), pattern_.data(), pattern_.data() + pattern_.size());
        served += pattern_.size();
        return traits_type::to_int_type(pattern_[0]);
    }

private:
    std::string pattern_;
};

TEST(ScenarioScript, AStreamWithoutEndIsRefusedAtTheLimit) {
    // Each bound is the limit plus the one refill that shows it is passed: a single byte for "x",
    // the 18 bytes of the repeated comment line for the size. A NUL is refused at the first byte.
    const struct {
        std::string pattern;
        const char* error;
        std::size_t at_most;  // bytes handed over, counted in whole patterns
    } cases[] = {
        {"x", "line 1: longer than 4096 characters", kScriptMaxLineChars + 1},
        {"# again and again\n", "more than 16 MB", kScriptMaxBytes + 18},
        {std::string(1, '\0'), "line 1: holds a NUL byte", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EndlessBuf buf(c.pattern);
        std::istream in(&buf);
        Scenario s;
        std::string error;
        // Calls the stream reader directly, since `Parse` also needs the whole text in memory and
        // this one has no end.
        EXPECT_FALSE(ParseScenario(in, s, error));
        EXPECT_EQ(error, c.error);
        EXPECT_LE(buf.served, c.at_most);
    }
}

TEST(ScenarioKeys, NamesGiveTheirKeyWords) {
    // The low byte is the key's ASCII code where it has one, such as 0x73 for s and 0x20 for
    // space, and zero for the arrows. Four hex digits stand for themselves in either case.
    const std::pair<const char*, std::uint16_t> names[] = {
        {"left", 0x4B00}, {"right", 0x4D00}, {"up", 0x4800},   {"down", 0x5000}, {"space", 0x3920},
        {"s", 0x1F73},    {"q", 0x1071},     {"esc", 0x011B},  {"x", 0x2D78},    {"enter", 0x1C0D},
        {"4b00", 0x4B00}, {"4B00", 0x4B00},  {"0001", 0x0001}, {"ffff", 0xFFFF},
    };
    for (const auto& [name, word] : names) EXPECT_EQ(KeyWordFor(name), std::optional<std::uint16_t>(word)) << name;
    // "0x4b", "+4b0" and " 4b0" have the right length and a library call such as strtol would take
    // them in base 16, so each character has to be checked as a hex digit.
    for (const char* name : {"", "0000", "12345", "4b0", "zz", "0x4b", "Left", "+4b0", " 4b0"})
        EXPECT_FALSE(KeyWordFor(name)) << "'" << name << "'";
}

}  // namespace
}  // namespace cubefall
