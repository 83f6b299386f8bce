// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-table's command line: what each command takes, what it refuses,
// and the one line `send` prints of the table's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/http/cli.h"
#include "table/http/send_client.h"
#include "table/http/server.h"

namespace {

using namespace cubefall::table::http;

// Feeds literal arguments and answers to the command-line functions and compares what comes back.
// ParseCommandLine fills a Command and an error text, and its bool tells whether the arguments
// were read; SplitListen does the same with a host and a port. AnswerLine goes the other way, from
// a status and a body to the text shown to the player. The first two tests hand one Command to
// call after call, so a parse has to start afresh and not build on the one before.
TEST(TableCommandLine, ServeSendAndRemoveReadTheirOptionsAndRefuseTheRest) {
    Command c;
    std::string error;
    // No arguments at all still read as a command: serve, with its defaults.
    ASSERT_TRUE(ParseCommandLine({}, c, error));
    EXPECT_EQ(c.kind, Command::Kind::Serve);
    EXPECT_EQ(c.serve.listen, "127.0.0.1:8080");
    EXPECT_EQ(c.serve.max_connections, 4096u);
    EXPECT_EQ(c.serve.header_timeout.count(), 10'000);

    ASSERT_TRUE(ParseCommandLine({"serve", "--workers", "3", "--sends-per-minute", "600", "--header-timeout", "0.5",
                                  "--request-timeout", "2", "--max-body", "1000", "--database", "t.sqlite"},
                                 c, error))
        << error;
    EXPECT_EQ(c.serve.workers, 3u);
    EXPECT_EQ(c.serve.sends_per_minute, 600u);
    // The option is in seconds and may have a fraction, the field is in milliseconds: 0.5 becomes
    // 500, and 2 becomes 2000 below.
    EXPECT_EQ(c.serve.header_timeout.count(), 500);
    EXPECT_EQ(c.serve.request_timeout.count(), 2000);
    EXPECT_EQ(c.serve.max_body, 1000u);
    EXPECT_EQ(c.serve.database, "t.sqlite");

    ASSERT_TRUE(ParseCommandLine({"send", "g.txt", "--name", "Ann", "--to", "http://h:1/"}, c, error)) << error;
    EXPECT_EQ(c.kind, Command::Kind::Send);
    EXPECT_EQ(c.send.file + " " + c.send.to + " " + c.send.name, "g.txt http://h:1/ Ann");
    ASSERT_TRUE(ParseCommandLine({"remove", "42", "--database", "t.sqlite"}, c, error)) << error;
    EXPECT_EQ(c.remove.id, 42);

    // Each row breaks one rule: a number out of range or not plain digits (1e6), an option with no
    // value or not known, a missing or surplus operand, or an option of another command, such as
    // --workers given to send. No row may be empty: the loop reads args[0] for its message, and an
    // empty list is a valid serve.
    const std::vector<std::vector<std::string>> refused = {
        {"--workers", "0"},
        {"--workers", "x"},
        {"--header-timeout", "-1"},
        {"--header-timeout", "0"},
        {"--max-body", "1e6"},
        {"--listen"},
        {"--frobnicate", "1"},
        {"serve", "extra"},
        {"send", "g.txt", "--to", "http://h/"},
        {"send", "--name", "a", "--to", "http://h/"},
        {"send", "g.txt", "--name", "a", "--to", "u", "--workers", "2"},
        {"remove"},
        {"remove", "-1"},
        {"remove", "1", "2"},
        {"--sends-per-minute", "1000001"},
        {"send", "g.txt", "--name", "a", "--to", "u", "--allow-origin", "http://h"},
    };
    for (const auto& args : refused) {
        // Cleared so that the message left by one row can't pass for the message of the next.
        error.clear();
        EXPECT_FALSE(ParseCommandLine(args, c, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// An origin is what a browser sends as its Origin, exactly: anything looser
// would let pages the operator never named use the table.
TEST(TableCommandLine, AllowOriginTakesExactOriginsOnly) {
    Command c;
    std::string error;
    ASSERT_TRUE(ParseCommandLine({"--allow-origin", "https://play.example", "--allow-origin", "http://[::1]:8000",
                                  "--allow-origin", "http://localhost:65535"},
                                 c, error))
        << error;
    EXPECT_EQ(c.serve.allowed_origins,
              (std::vector<std::string>{"https://play.example", "http://[::1]:8000", "http://localhost:65535"}));
    // The same Command again: the three origins read above must be gone, or a repeatable option
    // would pile up from one parse to the next.
    ASSERT_TRUE(ParseCommandLine({}, c, error));
    EXPECT_TRUE(c.serve.allowed_origins.empty());
    for (const char* refused :
         {"*", "null", "play.example", "ftp://play.example", "https://", "https://play.example/",
          "https://play.example/page", "https://*.example", "https://Play.example",
          "https://play.example:", "https://play.example:0", "https://play.example:65536", "https://play.example:8a",
          "https://a b", "https://[::1", "https://[]:80", "https://user@play.example", "https://play.example?x"}) {
        error.clear();
        EXPECT_FALSE(ParseCommandLine({"--allow-origin", refused}, c, error)) << refused;
        EXPECT_NE(error.find("--allow-origin"), std::string::npos) << error;
    }
}

TEST(TableCommandLine, ListenAddresses) {
    const struct {
        std::string text, host, port;
        bool reads;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", "8080", true},
        {"0.0.0.0:0", "0.0.0.0", "0", true},
        {"[::1]:9000", "::1", "9000", true},
        {":8081", "127.0.0.1", "8081", true},
        {"127.0.0.1", "", "", false},
        {"::1:80", "", "", false},
        {"[::1]80", "", "", false},
        {"host:65536", "", "", false},
        {"host:http", "", "", false},
    };
    for (const auto& c : cases) {
        std::string host, port;
        EXPECT_EQ(SplitListen(c.text, host, port), c.reads) << c.text;
        // After a refusal host and port are left unchecked: a caller may use them only when
        // SplitListen returns true.
        if (c.reads) {
            EXPECT_EQ(host + " " + port, c.host + " " + c.port) << c.text;
        }
    }
}

TEST(TableCommandLine, SendPrintsTheAnswerInOneLine) {
    EXPECT_EQ(AnswerLine(201, "{\"id\":7,\"score\":40,\"level\":4,\"rank_all_time\":3,\"added\":true}\n"),
              "201 id 7 score 40 level 4 rank 3");
    // The added flag, not the status alone, is what differs in the body when a game is sent twice;
    // the line then says so.
    EXPECT_EQ(AnswerLine(200, "{\"id\":7,\"score\":40,\"level\":4,\"rank_all_time\":3,\"added\":false}\n"),
              "200 id 7 score 40 level 4 rank 3 (already in the table)");
    EXPECT_EQ(AnswerLine(201,
                         "{\"id\":8,\"score\":40,\"level\":4,\"rank_all_time\":3,\"day\":\"2027-01-02\","
                         "\"rank_day\":1,\"added\":true}\n"),
              "201 id 8 score 40 level 4 rank 3 day rank 1");
    // A null rank_day is treated like an absent one: the day part is dropped, not printed as 0 or
    // null.
    EXPECT_EQ(AnswerLine(201,
                         "{\"id\":9,\"score\":0,\"level\":0,\"rank_all_time\":4,\"day\":null,"
                         "\"rank_day\":null,\"added\":true}\n"),
              "201 id 9 score 0 level 0 rank 4");
    EXPECT_EQ(AnswerLine(400, "{\"error\":\"line 1: \\\"\\u003cb\\u003e\\\" \\u001b[2J\"}\n"),
              "400 line 1: \"<b>\" \\x1b[2J");
    // A body that isn't the table's JSON, such as a proxy's page, is replaced by a fixed text, and
    // only the status is kept.
    EXPECT_EQ(AnswerLine(502, "<html>bad gateway</html>"), "502 the table's answer is not one it gives");
}

}  // namespace
