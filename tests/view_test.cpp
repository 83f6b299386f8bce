// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of graphics mode, the cell geometry it fixes, and the view that
// turns the board upside down once the score passes the threshold.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/main_loop.h"
#include "headless/headless_host.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"
#include "screen/view.h"
#include "support/machine.h"
#include "support/temp_dir.h"

namespace cubefall {
namespace {

// Checks how start-up turns a screen's height into cell sizes, how the program ends when graphics
// mode is refused, when the view's flag changes sign, and where the mirrored drawing calls land.
// The state is global: InitGraph needs a Machine in place, and GetFlag goes by COUNT and D_COUNT.
// The drawing test therefore builds a Machine, calls InitGraph, and only then sets the counters.
// The tests that set them end with ResetProgramState, so that later tests do not inherit a turned
// view.
HeadlessOptions Options(ScreenMode mode) { return testing::ScreenOptions(mode); }

// A fresh program, before its start-up draws anything.
struct Machine : testing::Machine {
    explicit Machine(HeadlessOptions options) : testing::Machine(std::move(options), false) {}
};

TEST(ViewStartUp, CellsAreShorterOnLowScreens) {
    struct Case {
        int height;
        int max_y, cell_h, half_h;
    };
    // The step lies between MAX_Y 350 and 351: a height of 351 still gives rows of 20, one line
    // more gives 26. Both sides are listed, so a comparison off by one fails here.
    const Case cases[] = {
        {350, 349, 20, 10},
        {351, 350, 20, 10},
        {352, 351, 26, 13},
        {480, 479, 26, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        Machine m(Options({640, c.height}));
        InitGraph();
        EXPECT_EQ(MAX_Y, c.max_y);
        EXPECT_EQ(CELL_W, 26);
        EXPECT_EQ(HALF_W, 13);
        EXPECT_EQ(CELL_H, c.cell_h);
        EXPECT_EQ(HALF_H, c.half_h);
        EXPECT_EQ(COLS, 7);
        EXPECT_EQ(ROWS, 14);
    }
}

TEST(ViewStartUp, WithoutGraphicsTheProgramEndsWithStatusThreeBeforeTheRecord) {
    cubefall::testing::ScopedTempDir folder;
    HeadlessOptions o = Options({640, 480});
    // The reason given here must come back word for word at the end of the error line.
    o.refuse_graphics = "no adapter in this test";
    HeadlessHost host(o);
    Platform p(host);
    ::testing::internal::CaptureStderr();
    const int status = run_program(p, GameMain);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(err, "cubefall: cannot start graphics mode: no adapter in this test\n");
    EXPECT_FALSE(std::filesystem::exists("result.txt"));
    EXPECT_FALSE(p.screen.has_value());
}

TEST(ViewFlag, TheViewTurnsOverOnceTheScoreIsPastTheThreshold) {
    struct Case {
        int count, d_count, flag;
    };
    // Equal counts are not past the threshold. The last case catches 16-bit wrap-around: 0 - 65535
    // wraps to 1, which would wrongly look positive.
    const Case cases[] = {
        {0, 0, -1}, {50, 50, -1}, {51, 50, 1}, {49, 50, -1}, {250, 150, 1}, {65535, 65534, 1}, {0, 65535, -1},
    };
    for (const Case& c : cases) {
        COUNT = static_cast<std::uint16_t>(c.count);
        D_COUNT = static_cast<std::uint16_t>(c.d_count);
        EXPECT_EQ(GetFlag(), c.flag) << "COUNT " << c.count << " D_COUNT " << c.d_count;
    }
    ResetProgramState();
}

// The mirrored primitives draw what the plain ones draw at y' = MAX_Y - y
// while the view is inverted, and at y itself otherwise.
TEST(ViewMirror, TheInvertedViewMirrorsEveryRowAboutTheLastScreenRow) {
    for (int height : {480, 350}) {
        for (bool inverted : {false, true}) {
            SCOPED_TRACE(std::to_string(height) + (inverted ? " inverted" : " normal"));
            Machine m(Options({640, height}));
            InitGraph();
            D_COUNT = 50;
            COUNT = inverted ? 51 : 50;
            ASSERT_EQ(GetFlag(), inverted ? 1 : -1);
            // With a height of 480, row 30 maps to 479 - 30 = 449.
            auto screen_y = [&](int y) {
                return inverted ? MAX_Y - y : y;
            };

            setfillstyle(SOLID_FILL, 5);
            Bar(10, 0, 20, 30);
            setcolor(13);
            Line(100, 2, 140, 40);
            Line(200, 7, 260, 7);
            setcolor(10);
            settextjustify(CENTER_TEXT, TOP_TEXT);
            Outtextxy(400, 60, "UP");
            // A copy, since the screen is cleared and drawn on again before the two are compared.
            const std::vector<std::uint8_t> drawn = m.platform.screen->pixels();

            cleardevice();
            // When inverted, the corners arrive lower one first (479, then 449), so bar has to
            // take them in either order.
            bar(10, screen_y(0), 20, screen_y(30));
            setcolor(13);
            line(100, screen_y(2), 140, screen_y(40));
            line(200, screen_y(7), 260, screen_y(7));
            setcolor(10);
            outtextxy(400, screen_y(60), "UP");  // the text itself stays upright
            // Compared inside EXPECT_TRUE so that a failure does not print two whole screens of
            // bytes.
            EXPECT_TRUE(drawn == m.platform.screen->pixels());

            // Bar paints screen rows MAX_Y - y2 .. MAX_Y - y1 when inverted.
            EXPECT_EQ(getpixel(15, inverted ? MAX_Y : 0), 5);
            EXPECT_EQ(getpixel(15, inverted ? MAX_Y - 30 : 30), 5);
            EXPECT_EQ(getpixel(15, inverted ? MAX_Y - 31 : 31), 0);

            // Getpixel reads the same mirror.
            cleardevice();
            // Two marks differing in column and colour: inverted, row 0 of column 3 reads the 6 on
            // the last screen row.
            putpixel(3, MAX_Y, 6);
            putpixel(4, 0, 2);
            EXPECT_EQ(Getpixel(3, 0), inverted ? 6 : 0);
            EXPECT_EQ(Getpixel(4, 0), inverted ? 0 : 2);
            EXPECT_EQ(Getpixel(4, MAX_Y), inverted ? 2 : 0);
        }
    }
    ResetProgramState();
}

}  // namespace
}  // namespace cubefall
