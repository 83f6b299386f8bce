// Scenario scripts for headless games: what each line sets, and the message a
// bad line gets.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/sim/scenario.h"

namespace cubefall {
namespace {

bool Parse(const std::string& text, Scenario& out, std::string& error) {
    std::istringstream in(text);
    return ParseScenario(in, out, error);
}

std::vector<std::pair<std::uint64_t, std::uint16_t>> Keys(const Scenario& s) {
    std::vector<std::pair<std::uint64_t, std::uint16_t>> keys;
    for (const ScriptedKey& k : s.keys) keys.emplace_back(k.time_ms, k.word);
    return keys;
}

TEST(ScenarioScript, EveryDirectiveSetsItsPart) {
    const std::string script =
        "# a game on the low screen\n"
        "screen ega\n"
        "seed 4294967295\n"
        "\n"
        "score 65535\n"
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
    ASSERT_TRUE(Parse(script, s, error)) << error;
    EXPECT_EQ(s.screen.width, 640);
    EXPECT_EQ(s.screen.height, 350);
    EXPECT_EQ(s.seed, 4294967295u);
    ASSERT_TRUE(s.score);
    EXPECT_EQ(*s.score, 65535);
    const std::map<std::pair<int, int>, int> cells = {{{0, 13}, 1}, {{6, 0}, 6}, {{3, 5}, 4}};
    EXPECT_EQ(s.cells, cells);
    const std::vector<std::pair<std::uint64_t, std::uint16_t>> keys = {
        {100, 0x4B00}, {200, 0x4D00}, {50, 0x3920}, {50, 0xFFFF}};
    EXPECT_EQ(Keys(s), keys);
    ASSERT_TRUE(s.until);
    EXPECT_EQ(*s.until, 9000u);
}

TEST(ScenarioScript, AnEmptyScriptIsAGameOnTheHighScreenWithSeedOne) {
    for (const char* script : {"", "\n\n# nothing\n"}) {
        Scenario s;
        std::string error;
        ASSERT_TRUE(Parse(script, s, error)) << error;
        EXPECT_EQ(s.screen.height, 480);
        EXPECT_EQ(s.seed, 1u);
        EXPECT_FALSE(s.score);
        EXPECT_TRUE(s.cells.empty());
        EXPECT_TRUE(s.keys.empty());
        EXPECT_FALSE(s.until);
    }
    Scenario s;
    std::string error;
    ASSERT_TRUE(Parse("screen vga\nseed 0\nscore 0\nuntil 0\n", s, error)) << error;
    EXPECT_EQ(s.screen.height, 480);
    EXPECT_EQ(s.seed, 0u);
    EXPECT_EQ(s.score, std::optional<std::uint16_t>(0));
    EXPECT_EQ(s.until, std::optional<std::uint64_t>(0));
}

TEST(ScenarioScript, ABadLineIsNamedByItsNumber) {
    const char* bad[] = {
        "jump 3",           // unknown command
        "seed",             // missing argument
        "seed 1 2",         // extra argument
        "cell 0 0",         // missing argument
        "key 100",          // missing argument
        "key 100 left now", // extra argument
        "screen",           // missing argument
        "screen xga",
        "seed -1",
        "seed 4294967296",
        "seed abc",
        "seed 12x",
        "score 65536",
        "score -1",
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
        EXPECT_FALSE(Parse(std::string("# header\nseed 5\n\n") + line + "\nuntil 10\n", s, error));
        EXPECT_EQ(error.rfind("line 4: ", 0), 0u) << error;
        EXPECT_GT(error.size(), 8u) << "says what is wrong";
        EXPECT_EQ(s.seed, 77u) << "a failed parse leaves the scenario alone";
    }
}

TEST(ScenarioScript, ADirectiveGivenTwiceIsAnError) {
    for (const char* twice : {"until 10\nuntil 20\n", "score 1\nscore 1\n"}) {
        SCOPED_TRACE(twice);
        Scenario s;
        std::string error;
        EXPECT_FALSE(Parse(std::string("seed 3\n") + twice, s, error));
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
    }
}

TEST(ScenarioKeys, NamesGiveTheirKeyWords) {
    const std::pair<const char*, std::uint16_t> names[] = {
        {"left", 0x4B00}, {"right", 0x4D00}, {"up", 0x4800}, {"down", 0x5000}, {"space", 0x3920},
        {"s", 0x1F73},    {"q", 0x1071},     {"esc", 0x011B}, {"x", 0x2D78},   {"enter", 0x1C0D},
        {"4b00", 0x4B00}, {"4B00", 0x4B00},  {"0001", 0x0001}, {"ffff", 0xFFFF},
    };
    for (const auto& [name, word] : names) EXPECT_EQ(KeyWordFor(name), std::optional<std::uint16_t>(word)) << name;
    for (const char* name : {"", "0000", "12345", "4b0", "zz", "0x4b", "Left", "+4b0", " 4b0"})
        EXPECT_FALSE(KeyWordFor(name)) << "'" << name << "'";
}

}  // namespace
}  // namespace cubefall
