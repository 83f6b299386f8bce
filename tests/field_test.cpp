// SPDX-License-Identifier: GPL-2.0-or-later
// The playfield as it is drawn: where it lies, its grooved frame, the credit
// line under it and the status label beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/button.h"
#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "support/board_fixture.h"
#include "support/pixels.h"

namespace cubefall::testing {
namespace {

struct Screen {
    ScreenMode mode;
    const char* name;
    int left, top, right, bottom;
};

const Screen kVga{{640, 480}, "vga", 228, 57, 410, 421};
const Screen kEga{{640, 350}, "ega", 228, 34, 410, 314};

class FieldLayoutTest : public BoardTest, public ::testing::WithParamInterface<Screen> {
protected:
    FieldLayoutTest() : BoardTest(GetParam().mode) {}

    std::vector<std::uint8_t> Pixels() const { return platform.screen->pixels(); }
    void Invert() { COUNT = static_cast<std::uint16_t>(D_COUNT + 1); }
};

INSTANTIATE_TEST_SUITE_P(Screens, FieldLayoutTest, ::testing::Values(kVga, kEga),
                         [](const ::testing::TestParamInfo<Screen>& screen) { return std::string(screen.param.name); });

TEST_P(FieldLayoutTest, LiesInTheMiddleOfTheScreen) {
    const Screen& s = GetParam();
    EXPECT_EQ(Field::left, s.left);
    EXPECT_EQ(Field::top, s.top);
    EXPECT_EQ(Field::right, s.right);
    EXPECT_EQ(Field::bottom, s.bottom);
    EXPECT_EQ(Field::right - Field::left, 7 * CELL_W);
    EXPECT_EQ(Field::bottom - Field::top, 14 * CELL_H);
}

// The frame: four rings around the playfield, the inner two yellow on top and
// right and cyan below and left, the outer two the reverse, so that it reads
// as a groove. Where two sides meet, the side drawn last shows.
int FrameColour(int ring, bool top, bool right, bool bottom, bool left) {
    if (ring <= 2) return (bottom || left) ? 3 : 14;
    return (top || right) ? 3 : 14;
}

TEST_P(FieldLayoutTest, IsWhiteInsideAGroovedFrame) {
    const int l = Field::left, t = Field::top, r = Field::right, b = Field::bottom;
    testing::ExpectPixels(l - 7, t - 7, r + 7, b + 7, getpixel, [&](int x, int y) {
        // How far outside the playfield rectangle [l, r] x [t, b] the point lies.
        const int ring = std::max({l - x, x - r, t - y, y - b, 0});
        if (ring == 0) return 15;  // column r and row b included
        if (ring > 4) return 0;
        return FrameColour(ring, y == t - ring, x == r + ring, y == b + ring, x == l - ring);
    });
}

TEST_P(FieldLayoutTest, NoCellCentreNearThePlayfieldFallsOnTheFrame) {
    // The rules sample cell centres up to two cells beyond the edge; they must
    // read either the playfield or the background, never the frame.
    for (int col = -2; col <= 8; ++col)
        for (int row = -2; row <= 15; ++row) {
            const int x = CellX(col) + HALF_W, y = CellY(row) + HALF_H;
            const int ring = std::max({Field::left - x, x - Field::right, Field::top - y, y - Field::bottom, 0});
            EXPECT_TRUE(ring == 0 || ring > 4) << "cell " << col << "," << row;
            const bool inside = col >= 0 && col < 7 && row >= 0 && row < 14;
            EXPECT_EQ(ScreenAt(x, y), inside ? 15 : 0) << "cell " << col << "," << row;
        }
}

TEST_P(FieldLayoutTest, TheCreditLineStandsCentredUnderThePlayfield) {
    const int centre = Field::left + 91;
    int min_x = 10000, max_x = -1, min_y = 10000, max_y = -1;
    for (int y = Field::bottom + 5; y <= Field::bottom + 60 && y < getmaxy(); ++y)
        for (int x = 0; x <= getmaxx(); ++x)
            if (ScreenAt(x, y) != 0) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
    ASSERT_GE(max_x, 0) << "nothing drawn under the playfield";
    EXPECT_GE(min_y, Field::bottom + 20);
    EXPECT_LE(max_y, Field::bottom + 27);
    const int half = textwidth(kCreditLine) / 2;
    EXPECT_GE(min_x, centre - half);
    EXPECT_LE(max_x, centre + half - 1);
    EXPECT_LE(std::abs((min_x + max_x) / 2 - centre), 4);
}

// The status label for `caption`: a blue box whose right side ends 14 pixels
// left of the playfield, the caption in yellow 3 pixels inside it, and a
// raised frame of four rings in blue and light blue. Returns the box's rows.
void ExpectLabelShows(const std::string& caption) {
    SCOPED_TRACE("label '" + caption + "'");
    const int w = textwidth(caption.c_str()), h = textheight(caption.c_str());
    const int x2 = Field::left - 14, x1 = x2 - w - 6;
    // The box's rows: its frame's top ring is the first thing drawn in the
    // column just right of the box.
    int y1 = -1;
    for (int y = 0; y <= getmaxy() && y1 < 0; ++y)
        if (getpixel(x2 + 1, y) != 0) y1 = y + 5;
    ASSERT_GE(y1, 0) << "no label";
    const int y2 = y1 + h + 6;
    EXPECT_LE(std::abs((y1 + y2) / 2 - (Field::top + Field::bottom) / 2), 5) << "beside the playfield's middle";

    int wrong = 0;
    auto check = [&](int x, int y, bool ok) {
        if (!ok && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << getpixel(x, y);
    };
    for (int y = y1 - 8; y <= y2 + 8; ++y)
        for (int x = x1 - 8; x <= x2 + 8; ++x) {
            const int ring = std::max({x1 - x, x - x2, y1 - y, y - y2, 0});
            const int c = getpixel(x, y);
            if (ring <= 1) {
                check(x, y, c == (testing::TextPixel(x, y, x1 + 3, y1 + 3, caption) ? 14 : 1));
            } else if (ring <= 5) {
                check(x, y, c == 1 || c == 9);
            } else {
                check(x, y, c == 0);
            }
        }
    EXPECT_EQ(wrong, 0);
}

TEST_P(FieldLayoutTest, TheLabelShowsLevelAndScoreLeftOfThePlayfield) {
    struct Case {
        int tcount;
        unsigned count;
        const char* caption;
    };
    const Case cases[] = {
        {10, 0, "LEVEL 0 COUNT 0"},
        {2, 7, "LEVEL 4 COUNT 7"},
        {10, 40000, "LEVEL 0 COUNT 40000"},  // unsigned: no minus sign past 32767
        {0, 65535, "LEVEL 5 COUNT 65535"},
    };
    for (const Case& c : cases) {
        Cube::HideCount();
        Cube::put_t(c.tcount);
        Cube::PutCount(c.count);
        Cube::DrawCount();
        ExpectLabelShows(c.caption);
    }
    // The first case's box: blue fill right up to 13 pixels from the playfield,
    // frame from 145 to 9 pixels left of it.
    Cube::HideCount();
    Cube::put_t(10);
    Cube::PutCount(0);
    Cube::DrawCount();
    EXPECT_EQ(ScreenAt(Field::left - 13, (Field::top + Field::bottom) / 2), 1);
    EXPECT_NE(ScreenAt(Field::left - 9, (Field::top + Field::bottom) / 2), 0);
    EXPECT_EQ(ScreenAt(Field::left - 8, (Field::top + Field::bottom) / 2), 0);
    EXPECT_NE(ScreenAt(Field::left - 145, (Field::top + Field::bottom) / 2), 0);
    EXPECT_EQ(ScreenAt(Field::left - 146, (Field::top + Field::bottom) / 2), 0);
}

TEST_P(FieldLayoutTest, InTheInvertedViewTheLabelIsMirroredWithItsCaptionUpright) {
    Cube::put_t(10);
    Cube::DrawCount();
    const std::vector<std::uint8_t> upright = Pixels();
    Cube::HideCount();
    Invert();
    Cube::DrawCount();
    const std::vector<std::uint8_t> inverted = Pixels();

    const int w = getmaxx() + 1;
    auto at = [w](const std::vector<std::uint8_t>& px, int x, int y) {
        return px[y * w + x];
    };
    // The box and its frame land on the mirrored rows; the yellow caption is
    // the same picture moved, not flipped.
    std::vector<std::pair<int, int>> text_up, text_inv;
    int mismatched = 0;
    for (int y = 0; y <= MAX_Y; ++y)
        for (int x = 0; x < Field::left - 5; ++x) {
            if (at(upright, x, y) == 14) text_up.push_back({x, y});
            if (at(inverted, x, y) == 14) text_inv.push_back({x, y});
            const int a = at(upright, x, y), b = at(inverted, x, MAX_Y - y);
            if (a != 14 && b != 14 && a != b && ++mismatched <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << a << " upright but " << b << " mirrored";
        }
    EXPECT_EQ(mismatched, 0);
    ASSERT_FALSE(text_up.empty());
    ASSERT_EQ(text_up.size(), text_inv.size());
    const int dy = text_inv.front().second - text_up.front().second;
    for (std::size_t i = 0; i < text_up.size(); ++i) {
        EXPECT_EQ(text_inv[i].first, text_up[i].first);
        EXPECT_EQ(text_inv[i].second, text_up[i].second + dy);
    }
    // Moved to where the mirrored box is.
    EXPECT_LE(std::abs((text_up.front().second + text_inv.back().second) - MAX_Y), 2);
}

TEST_P(FieldLayoutTest, HidingTheLabelLeavesTheScreenAsBeforeItWasDrawn) {
    // Its blank box is wider than the space left of the playfield and runs
    // off the screen's left edge; it erases in black, not the playfield white.
    struct Case {
        bool inverted;
        int tcount;
        unsigned count;
    };
    for (const Case& c : {Case{false, 10, 0}, Case{false, 0, 65535}, Case{true, 10, 0}, Case{true, 0, 65535}}) {
        SCOPED_TRACE(std::string(c.inverted ? "inverted " : "normal ") + std::to_string(c.count));
        const std::vector<std::uint8_t> before = Pixels();
        COUNT = c.inverted ? static_cast<std::uint16_t>(D_COUNT + 1) : 0;
        Cube::put_t(c.tcount);
        Cube::PutCount(c.count);
        Cube::DrawCount();
        ASSERT_FALSE(before == Pixels());
        Cube::HideCount();
        EXPECT_TRUE(before == Pixels());
    }
}

TEST(FieldButton, ACaptionIsCutToThirtyNineCharacters) {
    struct Board : BoardTest {
        void TestBody() override {}
    } board;
    const std::string long_caption(50, 'W');
    Button b(long_caption.c_str(), 10, 10, 1);
    EXPECT_EQ(std::strlen(b.text), 39u);
    EXPECT_EQ(std::string(b.text), long_caption.substr(0, 39));
    EXPECT_EQ(b.x2 - b.x1, 39 * 8 + 6);
    EXPECT_EQ(b.y2 - b.y1, 8 + 6);

    Button exact(long_caption.substr(0, 39).c_str(), 10, 10, 1);
    EXPECT_EQ(std::strlen(exact.text), 39u);
}

}  // namespace
}  // namespace cubefall::testing
