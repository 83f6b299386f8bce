// The checker that fuzzing and the soak rely on must see a broken board.
#include <gtest/gtest.h>

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "support/board_fixture.h"
#include "tools/check/invariants.h"

namespace cubefall::testing {
namespace {

class InvariantsTest : public BoardTest {
protected:
    InvariantsTest() {
        Cube::put_t(DELAY_T);
        Cube::DrawCount();
        checker.FieldDrawn(*platform.screen);
    }
    std::optional<std::string> Check() { return checker.Check(*platform.screen); }
    InvariantChecker checker;
};

TEST_F(InvariantsTest, AGameInProgressPasses) {
    Paint({"12.....", "345...6"});
    Cube::Count = 7;
    COUNT = 7;
    EXPECT_EQ(Check(), std::nullopt);
}

TEST_F(InvariantsTest, EachBrokenRuleIsSeen) {
    struct Case {
        const char* name;
        void (*breakIt)();
        const char* says;
    };
    const Case cases[] = {
        {"a stray pixel on the background", [] { putpixel(5, 5, 4); }, "background"},
        {"a white box beside the playfield", [] { setfillstyle(1, 15); bar(Field::left - 30, 300, Field::left - 10, 310); },
         "background"},
        {"a cut in the frame", [] { putpixel(Field::left + 50, Field::bottom + 1, 15); }, "frame"},
        {"a cell showing a bevel colour", [] { putpixel(Field::left + 13, Field::top + 13, 9); }, "cell"},
        {"the score falling", [] { Cube::Count = 0; }, "score"},
        {"the threshold off the schedule", [] { D_COUNT = 60; }, "D_COUNT"},
        {"a pause that does not match the level", [] { DELAY_T = 8; }, "DELAY_T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearBoard();
        Cube::Count = 20;
        COUNT = 20;
        D_COUNT = 50;
        DELAY_T = 10;
        Cube::put_t(10);
        Cube::DrawCount();
        InvariantChecker fresh;
        fresh.FieldDrawn(*platform.screen);
        ASSERT_EQ(fresh.Check(*platform.screen), std::nullopt);
        c.breakIt();
        putpixel(639, 479, 0);  // any drawing: the checker looks again when the screen changed
        const auto broken = fresh.Check(*platform.screen);
        ASSERT_TRUE(broken.has_value());
        EXPECT_NE(broken->find(c.says), std::string::npos) << *broken;
    }
}

}  // namespace
}  // namespace cubefall::testing
