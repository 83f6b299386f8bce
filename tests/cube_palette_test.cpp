// SPDX-License-Identifier: GPL-2.0-or-later
// The colours for colour-blind players: every two cube colours, and each of
// them and the empty cells' white and the bevels' black, stay apart for
// normal sight and under the three simulated colour blindnesses; and the
// part of the picture they are shown in holds every cube and nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"
#include "screen/platform/cube_palette.h"
#include "support/board_fixture.h"
#include "support/colour_vision.h"

namespace cubefall::testing {
namespace {

using vision::DeltaE2000;
using vision::Lab;

// Reference pairs of Sharma, Wu and Dalal's CIEDE2000 test data.
TEST(ColourDifference, MatchesTheReferencePairs) {
    struct Pair {
        Lab p, q;
        double expected;
    };
    const Pair pairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, -1.0, 2.0}, {50.0, 0.0, 0.0}, 2.3669},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{50.0, 2.5, 0.0}, {56.0, -27.0, -3.0}, 31.9030},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
        {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    };
    for (const Pair& c : pairs) {
        EXPECT_NEAR(DeltaE2000(c.p, c.q), c.expected, 1e-4);
        EXPECT_NEAR(DeltaE2000(c.q, c.p), c.expected, 1e-4);
    }
}

// What the simulations make of colours whose fate is known: grey stays grey,
// and red and green, far apart for normal sight, come close without red
// cones or green ones, but not without blue ones.
TEST(ColourDifference, SimulatedSightLosesTheRightContrast) {
    using vision::Seen;
    using vision::Sight;
    const auto apart = [](Sight s) {
        return DeltaE2000(Seen(0xCC, 0x33, 0x33, s), Seen(0x33, 0x88, 0x33, s));
    };
    EXPECT_GT(apart(Sight::kNormal), 50.0);
    EXPECT_LT(apart(Sight::kProtanopia), 20.0);
    EXPECT_LT(apart(Sight::kDeuteranopia), 20.0);
    EXPECT_GT(apart(Sight::kTritanopia), 40.0);
    for (Sight s : vision::kSights)
        EXPECT_LT(DeltaE2000(Seen(0x80, 0x80, 0x80, s), Seen(0x80, 0x80, 0x80, Sight::kNormal)), 1.0);
}

TEST(CubeColours, DistinctOnesStayApartForEverySight) {
    constexpr double kLeast = 21.0;
    const std::array<Rgb, 16> p = CellPalette(CubeColours::kDistinct);
    struct Shown {
        std::string name;
        Rgb rgb;
    };
    std::vector<Shown> colours;
    for (int i = 1; i <= 6; ++i) colours.push_back({"colour " + std::to_string(i), p[static_cast<std::size_t>(i)]});
    colours.push_back({"white", p[15]});
    colours.push_back({"black", p[0]});
    for (const vision::Sight sight : vision::kSights) {
        double worst = 1e9;
        std::string pair;
        for (std::size_t i = 0; i < 6; ++i)
            for (std::size_t j = i + 1; j < colours.size(); ++j) {
                const Rgb a = colours[i].rgb, b = colours[j].rgb;
                const double d = DeltaE2000(vision::Seen(a.r, a.g, a.b, sight), vision::Seen(b.r, b.g, b.b, sight));
                if (d < worst) {
                    worst = d;
                    pair = colours[i].name + " and " + colours[j].name;
                }
            }
        std::printf("%-13s worst pair %s: %.2f\n", vision::Name(sight), pair.c_str(), worst);
        EXPECT_GE(worst, kLeast) << vision::Name(sight) << ": " << pair;
    }
}

TEST(CubeColours, OnlyTheCubesAndTheirBevelsChange) {
    const auto same = [](Rgb a, Rgb b) {
        return a.r == b.r && a.g == b.g && a.b == b.b;
    };
    const std::array<Rgb, 16> o = CellPalette(CubeColours::kOriginal);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_TRUE(same(o[i], kPalette[i])) << i;
    const std::array<Rgb, 16> d = CellPalette(CubeColours::kDistinct);
    for (int i : {0, 7, 8, 15}) EXPECT_TRUE(same(d[i], kPalette[i])) << i;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_FALSE(same(d[i], kPalette[i])) << i;
        // The bevel's bright side is lighter than the cube's face.
        const Rgb c = d[static_cast<std::size_t>(i)], b = d[static_cast<std::size_t>(i + 8)];
        EXPECT_GT(b.r + b.g + b.b, c.r + c.g + c.b) << i;
    }
    for (const char* name : {"original", "distinct"}) EXPECT_STREQ(CubeColoursName(*ParseCubeColours(name)), name);
    EXPECT_FALSE(ParseCubeColours("Distinct"));
    EXPECT_FALSE(ParseCubeColours(""));
}

// The cells' area against the playfield the game draws, in both views: an
// empty playfield is all white there (no frame, label or credit inside), and
// a full one differs from it nowhere outside.
class CellAreaTest : public BoardTest, public ::testing::WithParamInterface<ScreenMode> {
protected:
    CellAreaTest() : BoardTest(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(Screens, CellAreaTest, ::testing::Values(ScreenMode{640, 480}, ScreenMode{640, 350}),
                         [](const ::testing::TestParamInfo<ScreenMode>& screen) {
                             return std::to_string(screen.param.width) + "x" + std::to_string(screen.param.height);
                         });

TEST_P(CellAreaTest, HoldsEveryCubeAndNothingElse) {
    const CellArea area = CubeCellArea(GetParam().width, GetParam().height);
    const int w = GetParam().width, h = GetParam().height;
    for (const bool inverted : {false, true}) {
        COUNT = inverted ? static_cast<std::uint16_t>(D_COUNT + 1) : 0;
        ClearBoard();
        Cube::DrawCount();
        const std::vector<std::uint8_t> empty = platform.screen->pixels();
        for (int row = 0; row < ROWS; ++row)
            for (int col = 0; col < COLS; ++col) PaintCell(col, row, 1 + (row + col) % 6);
        const std::vector<std::uint8_t> full = platform.screen->pixels();
        int inside_not_white = 0, changed_outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                if (area.contains(x, y) && empty[i] != 15) ++inside_not_white;
                if (!area.contains(x, y) && full[i] != empty[i]) ++changed_outside;
            }
        EXPECT_EQ(inside_not_white, 0) << (inverted ? "inverted" : "upright");
        EXPECT_EQ(changed_outside, 0) << (inverted ? "inverted" : "upright");
        // And the area is no larger than it must be: its edges touch the frame.
        EXPECT_EQ(area.x, Field::left + 1);
        EXPECT_EQ(area.x + area.w, Field::right);
    }
}

}  // namespace
}  // namespace cubefall::testing
