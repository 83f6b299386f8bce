// SPDX-License-Identifier: GPL-2.0-or-later
// The window settings file: what it holds, that each option is read from a
// line of its own, and that a file not of this program's writing is as good
// as none.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "hosts/sdl/window_settings.h"

namespace cubefall {
namespace {

namespace fs = std::filesystem;

WindowSettings Placed(WindowPlace place, std::optional<FrameExtents> frame) {
    WindowSettings s;
    s.window = place;
    s.frame = frame;
    return s;
}

const WindowSettings kSample = Placed({320, -44, 1280, 960, true}, FrameExtents{20, 1, 5, 1});

// A file with every option away from its default.
WindowSettings Chosen() {
    WindowSettings s = kSample;
    s.colours = CubeColours::kDistinct;
    s.fullscreen_scale = FullscreenScale::kFill;
    s.volume = 0;
    s.p_pauses = false;
    s.keys.set(GameAction::kDrop, SDL_SCANCODE_J);
    s.keys.set(GameAction::kSoundOff, SDL_SCANCODE_P);
    s.keys.set(GameAction::kLeft, SDL_SCANCODE_KP_4);
    s.table = "https://table.example.org:8443/cubefall";
    return s;
}

TEST(WindowSettingsFile, WhatIsWrittenReadsBack) {
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(kSample)), kSample);
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(Chosen())), Chosen());
    const WindowSettings unframed = Placed({0, 0, 640, 480, false}, std::nullopt);
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(unframed)), unframed);
    const std::string text = FormatWindowSettings(Chosen());
    for (const char* line :
         {"\nvolume 0\n", "\np_pauses no\n", "\nfullscreen_scale fill\n", "\nkey drop J\n", "\nkey sound_off P\n",
          "\nkey left KP_4\n", "\ncolours distinct\n", "\ntable https://table.example.org:8443/cubefall\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // Comments, blank lines, other names, spaces, CRs and any letter case of
    // a key are passed over; a file from before the options has their defaults.
    EXPECT_EQ(ParseWindowSettings("# mine\n\nsize 1280 960\r\n  position   320 -44\ncolour blue\n"
                                  "frame 20 1 5 1\nfullscreen yes\nkey jump J"),
              kSample);
    WindowSettings drop_j = kSample;
    drop_j.keys.set(GameAction::kDrop, SDL_SCANCODE_J);
    EXPECT_EQ(ParseWindowSettings(FormatWindowSettings(kSample) + "key drop j\r\n"), drop_j);
}

// Each line broken alone costs its own option, which has its default, and
// the others keep theirs. The window's place is one option of three lines.
TEST(WindowSettingsFile, ABrokenLineCostsItsOptionAlone) {
    struct Case {
        const char* name;    // the line's name ("key drop" for a key's)
        const char* broken;  // what stands in its place ("" for the line gone)
        void (*fallback)(WindowSettings&);
    };
    const auto no_place = [](WindowSettings& s) {
        s.window.reset();
    };
    const auto no_frame = [](WindowSettings& s) {
        s.frame.reset();
    };
    const auto original = [](WindowSettings& s) {
        s.colours = CubeColours::kOriginal;
    };
    const auto whole = [](WindowSettings& s) {
        s.fullscreen_scale = FullscreenScale::kWhole;
    };
    const auto full = [](WindowSettings& s) {
        s.volume = kFullVolume;
    };
    // P pauses again, so P can no longer be a second key.
    const auto p_pauses = [](WindowSettings& s) {
        s.p_pauses = true;
        s.keys.set(GameAction::kSoundOff, std::nullopt);
    };
    const auto no_drop = [](WindowSettings& s) {
        s.keys.set(GameAction::kDrop, std::nullopt);
    };
    const auto no_table = [](WindowSettings& s) {
        s.table.clear();
    };
    const Case cases[] = {
        {"position", "", no_place},
        {"position", "position 320", no_place},
        {"position", "position 0x10 44", no_place},
        {"position", "position 3000000 44", no_place},
        {"size", "size 0 960", no_place},
        {"size", "size -640 480", no_place},
        {"size", "size 99999999999 960", no_place},
        {"size", "size 1280 960x", no_place},
        {"fullscreen", "", no_place},  // cut short before it
        {"fullscreen", "fullscreen maybe", no_place},
        {"fullscreen", "fullscr", no_place},
        {"frame", "frame 20 1 5", no_frame},
        {"frame", "frame 20 1 5 -1", no_frame},
        {"colours", "colours red", original},
        {"colours", "colours distinct original", original},
        {"fullscreen_scale", "fullscreen_scale half", whole},
        {"volume", "volume 11", full},
        {"volume", "volume -1", full},
        {"volume", "volume loud", full},
        {"volume", "volume", full},
        {"p_pauses", "p_pauses maybe", p_pauses},
        {"p_pauses", "", p_pauses},
        {"key drop", "key drop", no_drop},
        {"key drop", "key drop NOSUCHKEY", no_drop},
        {"key drop", "key drop J K", no_drop},
        {"key drop", "key drop F1", no_drop},    // the window's own
        {"key drop", "key drop TAB", no_drop},   // a replay's fast forward
        {"key drop", "key drop q", no_drop},     // quit's own key
        {"key drop", "key drop KP_4", no_drop},  // left's second key already
        {"table", "table ftp://table.example.org", no_table},
        {"table", "table https://a.example.org https://b.example.org", no_table},
        {"table", "table", no_table},
    };
    const std::string good = FormatWindowSettings(Chosen());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": '" + c.broken + "'");
        // The line of that name swapped for the broken one.
        std::string text;
        bool swapped = false;
        std::istringstream lines(good);
        for (std::string line; std::getline(lines, line);) {
            const std::string name = std::string(c.name) + ' ';
            if (line.rfind(name, 0) == 0) {
                text += std::string(c.broken) + '\n';
                swapped = true;
            } else {
                text += line + '\n';
            }
        }
        ASSERT_TRUE(swapped);
        WindowSettings expected = Chosen();
        c.fallback(expected);
        EXPECT_EQ(ParseWindowSettings(text), expected);
    }
    // A name given twice is broken too, even with the same value.
    WindowSettings full_volume = Chosen();
    full_volume.volume = kFullVolume;
    EXPECT_EQ(ParseWindowSettings(good + "volume 0\n"), full_volume);
    WindowSettings placeless = Chosen();
    placeless.window.reset();
    EXPECT_EQ(ParseWindowSettings(good + "position 0 0\n"), placeless);
    // Two actions given one key: the first line keeps it.
    WindowSettings drop_only = Chosen();
    EXPECT_EQ(ParseWindowSettings(good + "key turn J\n"), drop_only);
    // Nothing good at all: every default.
    EXPECT_EQ(ParseWindowSettings("\x89PNG\r\n\x1a\n garbage"), WindowSettings{});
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
    WindowSettings other = Chosen();
    other.window->fullscreen = false;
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
