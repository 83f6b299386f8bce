#pragma once
// What the screen and the counters must always look like while a game runs.
// The board lives only in the pixels, so a fault in one drawing rule would
// silently corrupt the game; this watches for it from outside the rules.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/platform/framebuffer.h"

namespace cubefall {

class InvariantChecker {
public:
    // Takes the frame as drawn with the empty playfield, to compare with later.
    void FieldDrawn(const Framebuffer& screen);
    // Checks the screen and the counters now; the first broken rule found, if any.
    std::optional<std::string> Check(const Framebuffer& screen);

private:
    std::optional<std::string> CheckCells() const;
    std::optional<std::string> CheckBackground(const Framebuffer& screen) const;
    std::optional<std::string> CheckFrame(const Framebuffer& screen) const;
    std::optional<std::string> CheckCounters();

    struct Rect {
        int x1, y1, x2, y2;  // both corners included
        bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
    };
    struct Span {
        int y, x1, x2;  // a stretch of one row, both ends included
    };
    std::vector<Span> background_;       // where nothing but the background may be
    std::vector<std::uint8_t> frame_;    // the frame rings as first drawn, in ring order
    std::uint64_t checked_generation_ = ~0ull;
    bool have_field_ = false;
    unsigned last_score_ = 0;
    unsigned last_d_count_ = 0;
};

}  // namespace cubefall
