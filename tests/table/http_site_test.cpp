// SPDX-License-Identifier: GPL-2.0-or-later
// The game's page under /play/: the site's own regular files and nothing
// else, whatever path is asked for.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "table/http/site_files.h"

namespace {

using cubefall::table::http::SiteFiles;
namespace fs = std::filesystem;

// Builds a small site in a fresh temporary folder for every test and removes it afterwards. Beside
// the pages it plants what must not be served: a file outside the site, links leading to it, and a
// named pipe. The tests then ask a SiteFiles rooted at the site folder for paths, and expect
// either a body with its content type or no value.
class SiteFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "cubefall-site-XXXXXX").string();
        // mkdtemp writes the chosen name into pattern itself, so top_ may be set only after it.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        top_ = pattern;
        fs::create_directories(top_ / "site" / "sub");
        Write(top_ / "site" / "index.html", "page");
        Write(top_ / "site" / "cubefall.wasm", "wasm");
        Write(top_ / "site" / "manifest.webmanifest", "{}");
        Write(top_ / "site" / "sub" / "index.html", "sub page");
        Write(top_ / "secret.txt", "secret");
        fs::create_symlink(top_ / "secret.txt", top_ / "site" / "out");
        // This link points at the folder that holds the site, so up/secret.txt has no .. in it and
        // still leads outside.
        fs::create_symlink(top_, top_ / "site" / "up");
        fs::create_symlink("index.html", top_ / "site" / "same");
        // Opening a pipe that has no writer normally blocks, so a reader that opened it like a
        // file could hang here and not just fail.
        ASSERT_EQ(mkfifo((top_ / "site" / "fifo").c_str(), 0600), 0);
    }
    // remove_all deletes links without following them, so the link up, which points back at top_,
    // causes no loop.
    void TearDown() override { fs::remove_all(top_); }
    // The stream is a temporary and closes at the end of the statement, so the text is on disk
    // before a test reads it.
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    fs::path top_;
};

TEST_F(SiteFolder, ServesOnlyRegularFilesInsideTheSiteWithTheirTypes) {
    const SiteFiles site(top_ / "site");
    // Refusal goes by the decoded path: %2e%2e counts as .. and %2F as a slash, while %73ub is
    // plainly sub. Dot segments and doubled slashes are refused even where they would stay inside,
    // as in sub/./index.html.
    const struct {
        const char* path;
        const char* body;  // nullptr: refused
        const char* type;
    } cases[] = {
        {"", "page", "text/html; charset=utf-8"},
        {"index.html", "page", "text/html; charset=utf-8"},
        {"cubefall.wasm", "wasm", "application/wasm"},
        {"manifest.webmanifest", "{}", "application/manifest+json"},
        {"sub/", "sub page", "text/html; charset=utf-8"},
        {"sub", "sub page", "text/html; charset=utf-8"},
        {"%73ub/index.html", "sub page", "text/html; charset=utf-8"},
        {"same", "page", "text/html; charset=utf-8"},  // a link that stays inside
        {"../secret.txt", nullptr, nullptr},
        {"..%2Fsecret.txt", nullptr, nullptr},
        {"%2e%2e/secret.txt", nullptr, nullptr},
        {"sub/../../secret.txt", nullptr, nullptr},
        {"sub/./index.html", nullptr, nullptr},
        {"..%5Csecret.txt", nullptr, nullptr},
        {"out", nullptr, nullptr},            // a link out of the site
        {"up/secret.txt", nullptr, nullptr},  // a folder linked from outside
        {"index.html%00.png", nullptr, nullptr},
        {"fifo", nullptr, nullptr},
        {"missing.js", nullptr, nullptr},
        {"sub//index.html", nullptr, nullptr},
        {"%zz", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto file = site.read(c.path);
        // ASSERT ends the test on a mismatch, so the lines below never read a missing file or
        // compare with a null body.
        ASSERT_EQ(file.has_value(), c.body != nullptr) << c.path;
        if (!file) continue;
        EXPECT_EQ(file->body, c.body) << c.path;
        EXPECT_EQ(file->content_type, c.type) << c.path;
    }
}

// The root doesn't exist here: constructing SiteFiles must still work, and reading gives no value.
TEST_F(SiteFolder, ASiteNotBuiltYetServesNothing) { EXPECT_FALSE(SiteFiles(top_ / "not-built").read("")); }

}  // namespace
