#include "tools/check/invariants.h"

#include <cstring>

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/view.h"

namespace cubefall {

namespace {

std::string At(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Visits the pixels of the four frame rings in a fixed order.
template <typename F>
void ForEachRingPixel(F&& visit) {
    for (int k = 1; k <= 4; ++k) {
        const int x1 = Field::left - k, y1 = Field::top - k, x2 = Field::right + k, y2 = Field::bottom + k;
        for (int x = x1; x <= x2; ++x) {
            visit(x, y1);
            visit(x, y2);
        }
        for (int y = y1 + 1; y < y2; ++y) {
            visit(x1, y);
            visit(x2, y);
        }
    }
}

}  // namespace

void InvariantChecker::FieldDrawn(const Framebuffer& screen) {
    std::vector<Rect> painted_;
    // The playfield's bar: four pixels beyond the cells on the left and top,
    // five on the right and bottom (right and bottom are one past the cells).
    painted_.push_back({Field::left - 4, Field::top - 4, Field::right + 4, Field::bottom + 4});
    // The status label in either view: the widest label any caption gives.
    const int mid = Field::top + (static_cast<std::uint16_t>(Field::bottom - Field::top) >> 1) - 3;
    const int label_top = mid - 6, label_bottom = mid + 8 + 6 + 6;
    painted_.push_back({0, label_top, Field::left - 8, label_bottom});
    painted_.push_back({0, MAX_Y - label_bottom, Field::left - 8, MAX_Y - label_top});
    // The credit line, centred under the playfield.
    const int cx = Field::left + (static_cast<std::uint16_t>(Field::right - Field::left) >> 1);
    const int w = textwidth(kCreditLine);
    painted_.push_back({cx - w / 2, Field::bottom + 20, cx - w / 2 + w - 1, Field::bottom + 27});

    // Everything else must stay background: kept as stretches of rows, so that
    // a check compares runs of memory instead of testing every pixel.
    background_.clear();
    for (int y = 0; y < screen.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= screen.width(); ++x) {
            bool allowed = x == screen.width();
            for (const Rect& r : painted_) allowed = allowed || r.contains(x, y);
            if (!allowed && start < 0) start = x;
            if (allowed && start >= 0) {
                background_.push_back({y, start, x - 1});
                start = -1;
            }
        }
    }

    frame_.clear();
    ForEachRingPixel([&](int x, int y) { frame_.push_back(screen.at(x, y)); });
    have_field_ = true;
    checked_generation_ = ~0ull;
    last_score_ = Cube::Count;
    last_d_count_ = D_COUNT;
}

std::optional<std::string> InvariantChecker::Check(const Framebuffer& screen) {
    if (!have_field_) return std::nullopt;
    if (auto e = CheckCounters()) return e;
    if (screen.generation() == checked_generation_) return std::nullopt;  // nothing drawn since
    checked_generation_ = screen.generation();
    if (auto e = CheckCells()) return e;
    if (auto e = CheckBackground(screen)) return e;
    return CheckFrame(screen);
}

std::optional<std::string> InvariantChecker::CheckCells() const {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const int x = Field::left + c * CELL_W + HALF_W, y = Field::top + r * CELL_H + HALF_H;
            const int colour = Getpixel(x, y);
            if (colour != 15 && (colour < 1 || colour > 6))
                return "cell (" + std::to_string(c) + ", " + std::to_string(r) + ") shows colour " +
                       std::to_string(colour);
        }
    return std::nullopt;
}

std::optional<std::string> InvariantChecker::CheckBackground(const Framebuffer& screen) const {
    const auto& px = screen.pixels();
    static const std::vector<std::uint8_t> zeros(4096, 0);
    for (const Span& span : background_) {
        const std::uint8_t* row = px.data() + static_cast<std::size_t>(span.y) * screen.width();
        const std::size_t n = static_cast<std::size_t>(span.x2 - span.x1 + 1);
        if (n <= zeros.size() && std::memcmp(row + span.x1, zeros.data(), n) == 0) continue;
        for (int x = span.x1; x <= span.x2; ++x)
            if (row[x] != 0) return "colour " + std::to_string(row[x]) + " on the background at " + At(x, span.y);
    }
    return std::nullopt;
}

std::optional<std::string> InvariantChecker::CheckFrame(const Framebuffer& screen) const {
    std::size_t i = 0;
    std::optional<std::string> broken;
    ForEachRingPixel([&](int x, int y) {
        if (!broken && screen.at(x, y) != frame_[i]) broken = "the frame changed at " + At(x, y);
        ++i;
    });
    return broken;
}

std::optional<std::string> InvariantChecker::CheckCounters() {
    const unsigned score = Cube::Count, d = D_COUNT;
    std::optional<std::string> broken;
    if (score < last_score_)
        broken = "the score fell from " + std::to_string(last_score_) + " to " + std::to_string(score);
    else if (d < 50 || (d - 50) % 100 != 0)
        broken = "D_COUNT " + std::to_string(d) + " is off the schedule";
    else if (d < last_d_count_)
        // It may rise by more than one step between two pauses: a piece that
        // lands as it enters makes no pause before the next piece's check.
        broken = "D_COUNT fell from " + std::to_string(last_d_count_) + " to " + std::to_string(d);
    else if (d > 50 && d - 50 >= COUNT)
        broken = "D_COUNT " + std::to_string(d) + " ran ahead of the score " + std::to_string(COUNT);
    else {
        const int steps = static_cast<int>((d - 50) / 100);
        const int delay = steps >= 4 ? 2 : 10 - 2 * steps;
        if (DELAY_T != delay)
            broken = "DELAY_T " + std::to_string(DELAY_T) + " at D_COUNT " + std::to_string(d);
        else if (Cube::Tcount != DELAY_T)
            broken = "the label shows level " + std::to_string(5 - Cube::Tcount / 2) + " at DELAY_T " +
                     std::to_string(DELAY_T);
    }
    last_score_ = score;
    last_d_count_ = d;
    return broken;
}

}  // namespace cubefall
