// SPDX-License-Identifier: GPL-2.0-or-later
// libcurl opened on the first send, or the player's words for why it
// cannot be (the sends themselves are tried against a real table end to end).
#include "hosts/sdl/curl_library.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace cubefall
