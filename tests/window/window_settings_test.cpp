// SPDX-License-Identifier: GPL-2.0-or-later
// The window settings file: what it holds, and that a file not of this
// program's writing is as good as none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "hosts/sdl/window_settings.h"

namespace cubefall {
namespace {

namespace fs = std::filesystem;

const WindowSettings kSample{{320, -44, 1280, 960, true}, FrameExtents{20, 1, 5, 1}};

TEST(WindowSettingsFile, WhatIsWrittenReadsBack) {
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(kSample)), kSample);
    const WindowSettings unframed{{0, 0, 640, 480, false}, std::nullopt};
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(unframed)), unframed);
    // Comments, blank lines, other names, spaces and CRs are passed over.
    EXPECT_EQ(ParseWindowSettings("# mine\n\nsize 1280 960\r\n  position   320 -44\ncolour blue\n"
                                  "frame 20 1 5 1\nfullscreen yes"),
              kSample);
}

// The cubes' colours: kept as chosen; a file from before there was a choice
// has the original ones; a choice that is not one breaks the file.
TEST(WindowSettingsFile, KeepsTheCubesColours) {
    WindowSettings distinct = kSample;
    distinct.colours = CubeColours::kDistinct;
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(distinct)), distinct);
    EXPECT_NE(FormatWindowSettings(distinct).find("\ncolours distinct\n"), std::string::npos);
    const std::string place = "position 320 -44\nsize 1280 960\nfullscreen yes\nframe 20 1 5 1\n";
    EXPECT_EQ(ParseWindowSettings(place), kSample);
    EXPECT_EQ(ParseWindowSettings(place + "colours original\n"), kSample);
    EXPECT_EQ(ParseWindowSettings("colours distinct\n" + place), distinct);
    for (const char* bad :
         {"colours\n", "colours red\n", "colours distinct original\n", "colours distinct\ncolours distinct\n"})
        EXPECT_EQ(ParseWindowSettings(place + bad), std::nullopt) << bad;
}

// How fullscreen shows the picture: whole unless the file says fill.
TEST(WindowSettingsFile, KeepsTheFullscreenScale) {
    WindowSettings fill = kSample;
    fill.fullscreen_scale = FullscreenScale::kFill;
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(fill)), fill);
    EXPECT_NE(FormatWindowSettings(fill).find("\nfullscreen_scale fill\n"), std::string::npos);
    EXPECT_NE(FormatWindowSettings(kSample).find("\nfullscreen_scale whole\n"), std::string::npos);
    const std::string place = "position 320 -44\nsize 1280 960\nfullscreen yes\nframe 20 1 5 1\n";
    EXPECT_EQ(ParseWindowSettings(place)->fullscreen_scale, FullscreenScale::kWhole);
    EXPECT_EQ(ParseWindowSettings(place + "fullscreen_scale whole\n"), kSample);
    for (const char* bad : {"fullscreen_scale\n", "fullscreen_scale 2\n", "fullscreen_scale fill whole\n",
                            "fullscreen_scale fill\nfullscreen_scale fill\n"})
        EXPECT_EQ(ParseWindowSettings(place + bad), std::nullopt) << bad;
}

TEST(WindowSettingsFile, BrokenFilesAreNone) {
    const char* broken[] = {
        "",
        "\x89PNG\r\n\x1a\n garbage",
        "position 320 44\nsize 1280 960\n",              // cut short before fullscreen
        "position 320 44\nsize 1280 960\nfullscr",       // cut short in a name
        "position 320\nsize 1280 960\nfullscreen no\n",  // a number missing
        "position 320 44\nsize 1280 960x\nfullscreen no\n",
        "position 320 44\nsize 1280 960\nfullscreen maybe\n",
        "position 320 44\nsize 0 960\nfullscreen no\n",  // no window is 0 wide
        "position 320 44\nsize -640 480\nfullscreen no\n",
        "position 320 44\nsize 99999999999 960\nfullscreen no\n",  // beyond an int
        "position 320 44\nsize 200000 960\nfullscreen no\n",
        "position 3000000 44\nsize 1280 960\nfullscreen no\n",
        "position 320 44\nsize 1280 960\nfullscreen no\nframe 20 1 5\n",
        "position 320 44\nsize 1280 960\nfullscreen no\nframe 20 1 5 -1\n",
        "position 320 44\nposition 0 0\nsize 1280 960\nfullscreen no\n",  // twice
        "position 0x10 44\nsize 1280 960\nfullscreen no\n",
    };
    for (const char* text : broken) EXPECT_EQ(ParseWindowSettings(text), std::nullopt) << text;
}

class WindowSettingsDisk : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/cubefall-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        root_ = name;
        file_ = root_ / "config" / "cubefall" / "window.conf";
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(file_.parent_path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    void write(const std::string& text) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    fs::path root_, file_;
};

TEST_F(WindowSettingsDisk, SavedMakingTheFolderAndReplacingWhole) {
    std::string error;
    EXPECT_EQ(LoadWindowSettings(file_), std::nullopt);  // no folder yet
    ASSERT_TRUE(SaveWindowSettings(file_, kSample, error)) << error;
    EXPECT_EQ(LoadWindowSettings(file_), kSample);
    WindowSettings other = kSample;
    other.window.fullscreen = false;
    ASSERT_TRUE(SaveWindowSettings(file_, other, error)) << error;
    EXPECT_EQ(LoadWindowSettings(file_), other);
    // Nothing left beside it from the writing.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(file_.parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(WindowSettingsDisk, WhatCannotBeReadIsNone) {
    write(std::string(5000, 'x') + "\nposition 1 1\nsize 640 480\nfullscreen no\n");  // too large for ours
    EXPECT_EQ(LoadWindowSettings(file_), std::nullopt);
    write(std::string("position 1 1\nsize 640 480\nfullscreen no\n\0", 42));
    EXPECT_EQ(LoadWindowSettings(file_), std::nullopt);

    fs::remove(file_);
    fs::create_directories(file_);  // a folder where the file goes
    EXPECT_EQ(LoadWindowSettings(file_), std::nullopt);
    std::string error;
    EXPECT_FALSE(SaveWindowSettings(file_, kSample, error));
    EXPECT_NE(error.find("window.conf"), std::string::npos) << error;
    fs::remove(file_);

    if (::geteuid() != 0) {  // root reads everything
        write(FormatWindowSettings(kSample));
        fs::permissions(file_, fs::perms::none);
        EXPECT_EQ(LoadWindowSettings(file_), std::nullopt);
        // ... and replaces it all the same: the folder is the player's.
        EXPECT_TRUE(SaveWindowSettings(file_, kSample, error)) << error;
        fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(SaveWindowSettings(file_, kSample, error));
    }
}

}  // namespace
}  // namespace cubefall
