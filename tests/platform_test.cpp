// SPDX-License-Identifier: GPL-2.0-or-later
// The graphics, keyboard, clock, random-number and speaker services, on the
// headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/services.h"
#include "support/machine.h"
#include "support/pixels.h"

namespace cubefall {
namespace {

using testing::ExpectPixels;
using testing::Machine;
HeadlessOptions Options(ScreenMode mode = {640, 480}) { return testing::ScreenOptions(mode); }

// Corners must come in order, since contains() does not swap them: a rectangle given backwards
// contains nothing. Tests use {1, 1, 0, 0} for "no pixel at all", because no x is both at least 1
// and at most 0.
struct Rect {
    int x1, y1, x2, y2;  // inclusive; empty when x1 > x2
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Every pixel of the screen is `inside` within the rectangle and `outside` elsewhere.
void ExpectScreenIs(const Framebuffer& fb, Rect r, int inside, int outside) {
    // The whole screen is compared, not just the rectangle, so a stray pixel anywhere else fails
    // the test as surely as a missing one inside.
    ExpectPixels(
        0, 0, fb.width() - 1, fb.height() - 1, [&](int x, int y) { return int(fb.at(x, y)); },
        [&](int x, int y) { return r.contains(x, y) ? inside : outside; });
}

// ---------------------------------------------------------------- the screen

TEST(PlatformScreen, TheModeTheHostOffersGivesTheScreenSize) {
    struct Case {
        ScreenMode mode;
        int maxx, maxy;
    };
    // The last coordinate is one less than the size, so 640 x 350 gives 639 and 349.
    for (const Case& c : {Case{{640, 480}, 639, 479}, Case{{640, 350}, 639, 349}}) {
        SCOPED_TRACE(c.mode.height);
        Machine m(Options(c.mode));
        EXPECT_EQ(graphresult(), grOk);
        EXPECT_EQ(m.screen().width(), c.mode.width);
        EXPECT_EQ(m.screen().height(), c.mode.height);
        EXPECT_EQ(getmaxx(), c.maxx);
        EXPECT_EQ(getmaxy(), c.maxy);
        // Addresses are compared, not contents: the host has to show the very framebuffer the
        // drawing calls write to, as a copy would miss later drawing.
        EXPECT_EQ(m.host.screen(), &m.screen());
    }
}

TEST(PlatformScreen, StartUpDrawsInWhiteOnABlackScreen) {
    Machine m;
    EXPECT_EQ(getcolor(), 15);
    EXPECT_EQ(getbkcolor(), 0);
    // The empty rectangle makes every pixel count as outside, so the whole screen must be 0.
    ExpectScreenIs(m.screen(), {1, 1, 0, 0}, 0, 0);

    // A second start-up forgets the colours of the first.
    setcolor(4);
    setfillstyle(SOLID_FILL, 4);
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    EXPECT_EQ(getcolor(), 15);
}

TEST(PlatformScreen, CleardeviceFillsTheScreenWithBlack) {
    Machine m;
    // A new screen is black already, so it is first covered in another colour; otherwise a
    // cleardevice that did nothing would pass. The fill colour is still 12 at the call, which
    // shows that the clearing does not take it.
    setfillstyle(SOLID_FILL, 12);
    bar(0, 0, 639, 479);
    cleardevice();
    ExpectScreenIs(m.screen(), {1, 1, 0, 0}, 0, 0);
}

TEST(PlatformScreen, BarPaintsEveryPixelBetweenTwoCornersClippedToTheScreen) {
    // `corners` goes to bar() as written, in any order and even off the screen. `painted` is what
    // should remain after sorting and clipping: {630, 470, 700, 500} leaves {630, 470, 639, 479}.
    // Both ends are included, so columns 101 to 107 are 7 wide.
    struct Case {
        const char* what;
        Rect corners;
        Rect painted;
    };
    const Case cases[] = {
        {"corners in order", {10, 20, 30, 25}, {10, 20, 30, 25}},
        {"corners reversed", {30, 25, 10, 20}, {10, 20, 30, 25}},
        {"corners crossed", {30, 20, 10, 25}, {10, 20, 30, 25}},
        {"one pixel", {7, 9, 7, 9}, {7, 9, 7, 9}},
        {"negative corner", {-10, -10, 3, 4}, {0, 0, 3, 4}},
        {"past the far edges", {630, 470, 700, 500}, {630, 470, 639, 479}},
        {"wholly off the screen", {-20, -20, -5, -5}, {1, 1, 0, 0}},
        {"whole screen and more", {-1, -1, 640, 480}, {0, 0, 639, 479}},
        // Every way a row's span is filled: alone, in pairs, fours, eights, and at once.
        {"2 wide", {5, 5, 6, 30}, {5, 5, 6, 30}},
        {"3 wide", {5, 5, 7, 6}, {5, 5, 7, 6}},
        {"7 wide", {101, 5, 107, 6}, {101, 5, 107, 6}},
        {"8 wide", {101, 5, 108, 6}, {101, 5, 108, 6}},
        {"25 wide, a cube's cell", {229, 58, 253, 82}, {229, 58, 253, 82}},
        {"63 wide", {1, 400, 63, 401}, {1, 400, 63, 401}},
        {"64 wide", {1, 400, 64, 401}, {1, 400, 64, 401}},
    };
    Machine m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The machine is shared by all the cases, so the last bar has to go before the next is
        // compared with a black background.
        cleardevice();
        setcolor(4);  // the drawing colour: a bar has no outline in it
        setfillstyle(SOLID_FILL, 9);
        bar(c.corners.x1, c.corners.y1, c.corners.x2, c.corners.y2);
        ExpectScreenIs(m.screen(), c.painted, 9, 0);
    }
}

TEST(PlatformScreen, LineDrawsBothEndPointsInTheDrawingColour) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"horizontal", 10, 10, 20, 10},  {"horizontal backwards", 20, 12, 10, 12},
        {"vertical", 5, 30, 5, 40},      {"vertical backwards", 6, 40, 6, 30},
        {"one point", 50, 50, 50, 50},   {"diagonal", 100, 100, 110, 110},
        {"shallow", 200, 100, 230, 107}, {"steep backwards", 300, 140, 296, 100},
    };
    Machine m;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cleardevice();
        // A fill colour unlike the drawing colour: a line drawn with the wrong one would read 2
        // instead of 12.
        setfillstyle(SOLID_FILL, 2);
        setcolor(12);
        line(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(getpixel(c.x1, c.y1), 12);
        EXPECT_EQ(getpixel(c.x2, c.y2), 12);
        // One pixel for each step along the longer axis, none outside the
        // box the end points span.
        const Rect box{std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2), std::max(c.y1, c.y2)};
        // Counting the lit pixels catches gaps and doubled steps that the end points alone would
        // not show. The shallow line spans 30 columns and 7 rows, so it must light 31 pixels; the
        // steep one spans 4 and 40, so 41; a single point lights 1.
        int lit = 0;
        for (int y = 0; y < m.screen().height(); ++y)
            for (int x = 0; x < m.screen().width(); ++x) {
                if (m.screen().at(x, y) == 0) continue;
                ++lit;
                EXPECT_TRUE(box.contains(x, y)) << x << "," << y;
                EXPECT_EQ(m.screen().at(x, y), 12);
            }
        EXPECT_EQ(lit, std::max(box.x2 - box.x1, box.y2 - box.y1) + 1);
    }

    // An end off the screen: the part on it is drawn.
    cleardevice();
    // The drawing colour is still 12 from the loop, as clearing the screen does not reset it. Of
    // the columns -5 to 5 only 0 to 5 are on the screen.
    line(-5, 3, 5, 3);
    ExpectScreenIs(m.screen(), {0, 3, 5, 3}, 12, 0);
}

TEST(PlatformScreen, GetpixelReadsBackWhatWasPaintedAndBlackOffTheScreen) {
    Machine m;
    for (int c = 0; c < 16; ++c) putpixel(100 + c, 200, c);
    // Reading starts only after all sixteen pixels are written, so a write that spoiled its
    // neighbour would be seen too.
    for (int c = 0; c < 16; ++c) EXPECT_EQ(getpixel(100 + c, 200), c);

    // With the whole screen in colour 7, a read that wrapped round to another row, such as (640,
    // 0) landing on (0, 1), would give 7 instead of 0.
    setfillstyle(SOLID_FILL, 7);
    bar(0, 0, 639, 479);
    for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {-5000, 5000}})
        EXPECT_EQ(getpixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(getpixel(639, 479), 7);
}

// The checker reads only where the screen was drawn on: every drawing call
// must be counted there, clipped as it was drawn, and nothing else.
TEST(PlatformScreen, WhatWasDrawnIsKeptByBandsOfRows) {
    constexpr int kBand = Framebuffer::kBandRows;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below may capture nothing. They can still use
        // kBand because it is a constexpr constant.
        void (*draw)();
        int band, x1, x2;  // the band drawn on and its columns; x1 > x2: nothing
    };
    // A row y belongs to band y / kBand. Apart from the full clear, each case that draws keeps to
    // one band, so a single entry tells the whole story; for the clear, band 5 stands as a sample.
    // A bar wholly off the screen must leave its band at 640 and -1, an empty span, and not at
    // some clipped column.
    const Case cases[] = {
        {"a bar", [] { bar(30, kBand + 2, 40, kBand + 3); }, 1, 30, 40},
        {"a bar clipped at the left", [] { bar(-30, 2, 5, 3); }, 0, 0, 5},
        {"a bar off the screen", [] { bar(-30, 2, -5, 3); }, 0, 640, -1},
        {"a pixel", [] { putpixel(639, 479, 3); }, 479 / kBand, 639, 639},
        {"a line", [] { line(10, 3 * kBand, 20, 3 * kBand + 5); }, 3, 10, 20},
        {"a glyph cut by the right edge", [] { outtextxy(636, 2 * kBand + 4, "W"); }, 2, 636, 639},
        {"the whole screen cleared", [] { cleardevice(); }, 5, 0, 639},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new machine: spans from an earlier case would widen the ones measured
        // here.
        Machine m;
        const Framebuffer& fb = m.screen();
        for (const auto& band : fb.drawn()) EXPECT_GT(band.x1, band.x2) << "a new screen has nothing drawn";
        c.draw();
        EXPECT_EQ(fb.drawn()[c.band].x1, c.x1);
        EXPECT_EQ(fb.drawn()[c.band].x2, c.x2);
        // `fb` is a const reference, so the record is emptied through the platform's own screen
        // and then read back through `fb`.
        m.platform.screen->forget_drawn();
        EXPECT_GT(fb.drawn()[c.band].x1, fb.drawn()[c.band].x2);
        // Forgetting must clear this answer as well, even in the cases that have just drawn
        // something.
        EXPECT_FALSE(fb.drawn_since_made());
    }
}

// ---------------------------------------------------------------- text

TEST(PlatformText, IsMeasuredInEightPixelCellsOfTheSize) {
    Machine m;
    struct Case {
        int size;
        const char* text;
        int width, height;
    };
    // Width is 8 x size x the number of characters, height 8 x size: "ab" at size 3 is 48 by 24.
    // Empty text has no width but keeps its height, and size 0 measures like size 1.
    const Case cases[] = {
        {1, "", 0, 8},     {1, "A", 8, 8},      {1, "LEVEL", 40, 8}, {2, "LEVEL", 80, 16},
        {3, "ab", 48, 24}, {0, "LEVEL", 40, 8}, {0, "", 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " '" + c.text + "'");
        settextstyle(DEFAULT_FONT, HORIZ_DIR, c.size);
        EXPECT_EQ(textwidth(c.text), c.width);
        EXPECT_EQ(textheight(c.text), c.height);
    }
}

// The text's glyphs with their top-left corner at (x0, y0), each font pixel a
// size x size square in `colour`, everything else still `background`.
void ExpectTextAt(const Framebuffer& fb, int x0, int y0, const char* text, int size, int colour, int background) {
    ExpectPixels(
        0, 0, fb.width() - 1, fb.height() - 1, [&](int x, int y) { return int(fb.at(x, y)); },
        [&](int x, int y) { return testing::TextPixel(x, y, x0, y0, text, size) ? colour : background; });
}

TEST(PlatformText, JustificationPlacesTheGlyphsAroundTheAnchor) {
    // The offsets follow from the measured text. At size 1, centring moves left by 24 / 2, to 288,
    // and right justification by 24, to 276. At size 2 the text is 48 by 16, so centring both ways
    // gives 276 and 192.
    struct Case {
        int size, h, v;
        int x0, y0;  // where the glyphs' top-left corner lands for the anchor (300, 200)
    };
    // "Hg!" is 24 pixels wide and 8 high at size 1.
    const Case cases[] = {
        {1, LEFT_TEXT, TOP_TEXT, 300, 200},     {1, CENTER_TEXT, TOP_TEXT, 288, 200},
        {1, RIGHT_TEXT, TOP_TEXT, 276, 200},    {1, LEFT_TEXT, CENTER_TEXT, 300, 196},
        {1, LEFT_TEXT, BOTTOM_TEXT, 300, 192},  {1, CENTER_TEXT, CENTER_TEXT, 288, 196},
        {1, RIGHT_TEXT, BOTTOM_TEXT, 276, 192}, {2, CENTER_TEXT, CENTER_TEXT, 276, 192},
        {2, RIGHT_TEXT, TOP_TEXT, 252, 200},    {0, CENTER_TEXT, BOTTOM_TEXT, 288, 192},
    };
    Machine m;
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + " h " + std::to_string(c.h) + " v " + std::to_string(c.v));
        // Text has no background: the grey under it shows between the strokes.
        setfillstyle(SOLID_FILL, 7);
        // Repainting the full screen also wipes out the text of the case before.
        bar(0, 0, 639, 479);
        setcolor(11);
        settextstyle(DEFAULT_FONT, HORIZ_DIR, c.size);
        settextjustify(c.h, c.v);
        outtextxy(300, 200, "Hg!");
        // Size 0 is drawn like size 1, but the expected glyphs are scaled by the number given
        // here, so it has to be passed as 1.
        ExpectTextAt(m.screen(), c.x0, c.y0, "Hg!", c.size == 0 ? 1 : c.size, 11, 7);
    }
}

TEST(PlatformText, TextRunningOffTheScreenIsCut) {
    Machine m;
    setcolor(14);
    settextjustify(LEFT_TEXT, TOP_TEXT);
    // The glyphs start at columns -12, -4, 4 and 12: the first is wholly off the screen and the
    // second half off. Rows 476 to 483 are cut after 479.
    outtextxy(-12, 476, "MMMM");
    ExpectTextAt(m.screen(), -12, 476, "MMMM", 1, 14, 0);
    cleardevice();
    // Here the first glyph fits in columns 628 to 635, the second is cut after 639 and the rest
    // are gone. The top three rows are lost as well.
    outtextxy(628, -3, "MMMM");
    ExpectTextAt(m.screen(), 628, -3, "MMMM", 1, 14, 0);
}

// ---------------------------------------------------------------- keyboard

HeadlessOptions WithKeys(std::vector<ScriptedKey> keys) {
    HeadlessOptions o;
    o.keys = std::move(keys);
    return o;
}

TEST(PlatformKeyboard, PeekLeavesTheOldestKeyAndReadRemovesIt) {
    Machine m(WithKeys({{0, 0x1E61}, {0, 0x3062}}));
    EXPECT_EQ(bioskey(1), 0x1E61);
    EXPECT_EQ(bioskey(1), 0x1E61);
    EXPECT_EQ(bioskey(0), 0x1E61);
    EXPECT_EQ(bioskey(1), 0x3062);
    EXPECT_EQ(bioskey(0), 0x3062);
    // Peeking at an empty buffer answers 0 and does not wait, unlike the read that follows.
    EXPECT_EQ(bioskey(1), 0);
    // Nothing waiting and nothing scripted: Enter, at once.
    EXPECT_EQ(bioskey(0), 0x1C0D);
    EXPECT_EQ(m.host.now_ms(), 0u);
}

TEST(PlatformKeyboard, TheBufferHoldsFifteenKeysAndLosesWhatArrivesWhenFull) {
    std::vector<ScriptedKey> keys;
    for (std::uint16_t i = 0; i < 20; ++i) keys.push_back({0, static_cast<std::uint16_t>(0x0200 + i)});
    Machine m(WithKeys(keys));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(bioskey(0), 0x0200 + i) << "key " << i;
    // Enter instead of 0x020F shows that the sixteenth key was dropped and not held back until
    // there was room.
    EXPECT_EQ(bioskey(0), 0x1C0D) << "the five keys that found the buffer full are gone";
}

TEST(PlatformKeyboard, ReadingMakesRoomForLaterKeys) {
    std::vector<ScriptedKey> keys;
    for (std::uint16_t i = 0; i < 15; ++i) keys.push_back({0, static_cast<std::uint16_t>(0x0300 + i)});
    for (std::uint16_t i = 15; i < 19; ++i) keys.push_back({100, static_cast<std::uint16_t>(0x0300 + i)});
    Machine m(WithKeys(keys));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bioskey(0), 0x0300 + i);
    // The later keys arrive during this delay, with exactly three slots free. Reading more keys
    // before it would make room for the fourth and change the result.
    delay(100);
    // Three freed slots take three of the four later keys; the fourth is lost.
    for (int i = 3; i < 18; ++i) EXPECT_EQ(bioskey(0), 0x0300 + i) << "key " << i;
    EXPECT_EQ(bioskey(0), 0x1C0D);
}

TEST(PlatformKeyboard, ReadingWithNothingWaitingWaitsForTheNextScriptedKey) {
    // Scripted out of order; keys of one moment keep their order.
    Machine m(WithKeys({{500, 0x1E61}, {300, 0x2064}, {500, 0x3062}}));
    EXPECT_EQ(bioskey(1), 0);
    EXPECT_EQ(bioskey(0), 0x2064);
    // The waiting read moves the virtual clock to the moment of the key it returns; peeking leaves
    // the clock where it is.
    EXPECT_EQ(m.host.now_ms(), 300u);
    EXPECT_EQ(bioskey(1), 0) << "the next keys are not due yet";
    EXPECT_EQ(bioskey(0), 0x1E61);
    EXPECT_EQ(m.host.now_ms(), 500u);
    EXPECT_EQ(bioskey(0), 0x3062);
    EXPECT_EQ(bioskey(0), 0x1C0D);
    EXPECT_EQ(m.host.now_ms(), 500u);
}

TEST(PlatformKeyboard, AKeyArrivesOnceItsTimeHasPassed) {
    Machine m(WithKeys({{250, 0x1071}}));
    // One millisecond short, then exactly on time: a key scripted for 250 is there at 250, not
    // only after it.
    delay(249);
    EXPECT_EQ(bioskey(1), 0);
    delay(1);
    EXPECT_EQ(bioskey(1), 0x1071);
}

// ---------------------------------------------------------------- clock and chance

TEST(PlatformRandom, FollowsThePinnedGenerator) {
    Machine m(Options(), false);
    // This has to be the first draw on the machine. Any earlier one would move the generator on
    // and give a different number.
    EXPECT_EQ(rand(), 16838) << "seed 1 before any srand";
    srand(1);
    EXPECT_EQ(rand(), 16838);
    EXPECT_EQ(rand(), 5758);
    EXPECT_EQ(rand(), 10113);

    // The seeds include 0, the first value with the top bit set and the largest 32-bit value,
    // where signed or wider arithmetic could drift from the reference.
    for (std::uint32_t seed : {0u, 1u, 7u, 12345u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(seed);
        srand(seed);
        testing::ReferenceGenerator ref{seed};
        for (int i = 0; i < 1000; ++i) {
            const int r = rand();
            // An assertion, not an expectation: after one wrong draw the rest of the sequence
            // would most likely differ too and only bury the first mismatch.
            ASSERT_EQ(r, ref.next()) << "draw " << i;
            ASSERT_GE(r, 0);
            ASSERT_LE(r, 32767);
        }
    }
}

TEST(PlatformRandom, SrandStartsTheSequenceAgain) {
    Machine m(Options(), false);
    srand(99);
    // The initialisers in one declaration run from left to right, so `a` is certainly the first
    // draw and `b` the second.
    const int a = rand(), b = rand();
    rand();
    srand(99);
    EXPECT_EQ(rand(), a);
    EXPECT_EQ(rand(), b);
}

TEST(PlatformClock, TimeIsTheSeedPlusTheVirtualSeconds) {
    HeadlessOptions o;
    o.seed = 1000;
    Machine m(o, false);
    EXPECT_EQ(time(), 1000u);
    // Only whole seconds count: 999 ms still gives 1000, one more gives 1001, and 3500 ms in all
    // gives 1003, rounded down.
    delay(999);
    EXPECT_EQ(time(), 1000u);
    delay(1);
    EXPECT_EQ(time(), 1001u);
    delay(2500);
    EXPECT_EQ(time(), 1003u);
    EXPECT_EQ(m.host.now_ms(), 3500u);
}

// ---------------------------------------------------------------- speaker

TEST(PlatformSpeaker, TonesAreWrittenDownWithTheirStartAndLength) {
    Machine m(Options(), false);
    delay(5);
    sound(440);
    delay(30);
    nosound();
    // Silencing a speaker that is already silent must neither add a record nor lengthen the
    // finished tone.
    nosound();
    delay(20);
    sound(880);
    delay(5);
    sound(660);  // a new tone ends the one sounding
    delay(7);
    // Starts add up from the delays: 5, then 5 + 30 + 20 = 55, then 55 + 5 = 60. The list is taken
    // while the last tone still sounds, so its length is the 7 ms passed so far.
    const std::vector<ToneRecord> tones = m.host.tones();
    ASSERT_EQ(tones.size(), 3u);
    auto same = [](const ToneRecord& t, std::uint64_t start, unsigned hz, std::uint64_t length) {
        return t.start_ms == start && t.hz == hz && t.length_ms == length;
    };
    EXPECT_TRUE(same(tones[0], 5, 440, 30));
    EXPECT_TRUE(same(tones[1], 55, 880, 5));
    EXPECT_TRUE(same(tones[2], 60, 660, 7)) << "still sounding: measured up to now";
}

// ---------------------------------------------------------------- the platform itself

TEST(PlatformServices, NeedAnActivePlatform) {
    EXPECT_THROW(platform(), std::logic_error);
    {
        HeadlessHost host(Options());
        Platform p(host);
        // Declared after the host and the platform, so it is destroyed before them and the active
        // platform never outlives its objects.
        ActivePlatform active(p);
        EXPECT_EQ(&platform(), &p);
        {
            HeadlessHost inner_host(Options());
            Platform inner(inner_host);
            ActivePlatform inner_active(inner);
            EXPECT_EQ(&platform(), &inner);
        }
        EXPECT_EQ(&platform(), &p) << "the outer one is active again";
    }
    EXPECT_THROW(platform(), std::logic_error);
}

TEST(PlatformServices, MessagesForAfterGraphicsWaitForClosegraph) {
    Machine m;
    ::testing::internal::CaptureStderr();
    report_after_graphics("first");
    report_after_graphics("second");
    // Nothing may be printed while the graphics are open. Fetching the captured text also ends the
    // capture, so each later step starts a new one.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    closegraph();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "first\nsecond\n");
    EXPECT_FALSE(m.platform.screen.has_value());
    ::testing::internal::CaptureStderr();
    report_after_graphics("at once");
    // Only the new message appears, which also shows that closing the graphics emptied the queue
    // and did not leave the first two to be printed again.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "at once\n");
}

}  // namespace
}  // namespace cubefall
