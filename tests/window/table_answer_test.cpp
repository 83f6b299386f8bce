// SPDX-License-Identifier: GPL-2.0-or-later
// Sending a game to a table: the addresses a table may have, and the line
// the screen between games makes of the table's answer.
#include "hosts/sdl/table_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace cubefall {
namespace {

TEST(TableAddress, TakenAsKeptOrRefusedWithWhy) {
    struct Case {
        std::string address;
        const char* kept;  // nullptr: refused
        const char* why;   // a word of the reason
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", ""},
        {"https://table.example.org/", "https://table.example.org", ""},
        {"HTTPS://table.example.org/cubefall//", "HTTPS://table.example.org/cubefall", ""},
        {"http://[::1]:8080", "http://[::1]:8080", ""},
        {"http://[::1]", "http://[::1]", ""},
        {"ftp://table.example.org", nullptr, "http://"},
        {"table.example.org", nullptr, "http://"},
        {"file:///etc/passwd", nullptr, "http://"},
        {"http://", nullptr, "host"},
        {"http:///api", nullptr, "host"},
        {"http://:8080", nullptr, "host"},
        {"http://table.example.org:0", nullptr, "port"},
        {"http://table.example.org:65536", nullptr, "port"},
        {"http://table.example.org:80x", nullptr, "port"},
        {"http://table.example.org:", nullptr, "port"},
        {"http://me:secret@table.example.org", nullptr, "password"},
        {"http://table.example.org/?name=x", nullptr, "query"},
        {"http://table.example.org/#top", nullptr, "query"},
        {"http://table example.org", nullptr, "spaces"},
        {"http://table.example.org\r\nX-Evil: 1", nullptr, "controls"},
        {"http://t\xc3\xa4"
         "ble.example.org",
         nullptr, "ASCII"},
        {"http://table.example.org/" + std::string(kTableAddressMaxChars, 'a'), nullptr, "at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        std::string kept = "untouched", why;
        EXPECT_EQ(CheckTableAddress(c.address, kept, why), c.kept != nullptr) << why;
        if (c.kept) {
            EXPECT_EQ(kept, c.kept);
        } else {
            EXPECT_EQ(kept, "untouched");
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    EXPECT_EQ(SendAddress("http://h:1/t", "a%20b"), "http://h:1/t/api/games?name=a%20b");
}

TEST(TableAnswer, RanksOrTheTablesReasonInOneLine) {
    struct Case {
        long status;
        std::string body;
        bool taken;
        std::string line;
    };
    const Case cases[] = {
        {201, R"({"id":7,"score":40,"level":4,"rank_all_time":12,"added":true,"rank_day":3})", true,
         "sent: rank 3 today, 12 of all time"},
        {200, R"({"id":7, "rank_day" : 1, "rank_all_time": 1, "added":false})", true,
         "sent: rank 1 today, 1 of all time"},
        // A game of no day's seed, and a table from before the day's board.
        {201, R"({"id":7,"rank_all_time":5,"day":null,"rank_day":null})", true, "sent: rank 5 of all time"},
        {201, R"({"id":7,"rank_all_time":5})", true, "sent: rank 5 of all time"},
        // Taken, the table says, but with nothing to show for it.
        {201, R"({"id":7})", false, "the table took the game but its answer had no rank"},
        {201, R"({"rank_all_time":0})", false, "the table took the game but its answer had no rank"},
        {201, "", false, "the table took the game but its answer had no rank"},
        {400, R"({"error":"a name is 1 to 20 printable characters"})", false,
         "the table refused it: a name is 1 to 20 printable characters"},
        {429, R"({"error":"too many games sent from this address; send again in 30 s"})", false,
         "the table refused it: too many games sent from this address; send again in 30 s"},
        // Escapes undone; what could still write to a terminal or the screen
        // is quoted, and non-ASCII is shown as what the font has.
        {400, R"({"error":"the \"name\"\nhas \u00e9 and \u0041 and \u001b[2J"})", false,
         "the table refused it: the \"name\" has ? and A and ?[2J"},
        {400, "{\"error\":\"bell \x07 here\"}", false, "the table refused it: bell \\x07 here"},
        {502, "<html>Bad Gateway</html>", false, "the table answered HTTP 502"},
        {400, R"({"error":"cut short)", false, "the table answered HTTP 400"},
        {400, R"({"error":""})", false, "the table answered HTTP 400"},
        {500, R"({"error":"\u12"})", false, "the table answered HTTP 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        const TableAnswer answer = ReadTableAnswer(c.status, c.body);
        EXPECT_EQ(answer.taken, c.taken);
        EXPECT_EQ(answer.line, c.line);
    }
    // A reason too long for two lines of the screen is cut.
    const TableAnswer long_one = ReadTableAnswer(400, "{\"error\":\"" + std::string(1000, 'w') + "\"}");
    EXPECT_LT(long_one.line.size(), 200u);
    EXPECT_TRUE(long_one.line.ends_with("...")) << long_one.line;
}

}  // namespace
}  // namespace cubefall
