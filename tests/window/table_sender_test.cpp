// SPDX-License-Identifier: GPL-2.0-or-later
// The window's sends: libcurl opened on the first one, or the player's
// words for why it cannot be, and no thread kept after a send's answer
// (the sends themselves are tried against a real table end to end).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "hosts/sdl/curl_library.h"
#include "hosts/sdl/table_sender.h"

namespace cubefall {
namespace {

TEST(CurlLibrary, OpenedOnceOrRefusedWithWhy) {
    struct Case {
        const char* soname;
        const char* why;  // "": opened
    };
    const Case cases[] = {
        {"libcurl.so.4", ""},
        {"libcurl-not-here.so.4", "libcurl is not installed"},
        // A library that opens but is not libcurl.
        {"libm.so.6", "the installed libcurl lacks a call the send needs (libm.so.6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        std::string why = "stale";
        const CurlLibrary* lib = OpenCurl(why, c.soname);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(lib != nullptr, why.empty());
        // A second send finds the first one's outcome.
        std::string again;
        EXPECT_EQ(OpenCurl(again, c.soname), lib);
        EXPECT_EQ(again, why);
    }
}

TEST(TableSender, AnsweredSendsKeepNoThread) {
    // Nothing listens on port 1 of the loopback: refused at once.
    TableSender sender("http://127.0.0.1:1");
    for (int i = 0; i < 5; ++i) {
        const auto send = sender.send("screen vga\nseed 1\n", "Ann");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!send->answer() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(send->answer()) << "no answer within 30 s from a port nothing listens on";
        EXPECT_FALSE(send->answer()->taken);
        EXPECT_TRUE(send->answer()->line.starts_with("no answer from the table")) << send->answer()->line;
    }
    EXPECT_EQ(sender.threads(), 1u);  // the last send's only
}

}  // namespace
}  // namespace cubefall
