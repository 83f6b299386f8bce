// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/check/invariants.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "board/cube.h"
#include "board/field.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/view.h"

namespace cubefall {

namespace {

std::string At(int x, int y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

// Whole-screen checks read some 250 kB of background and the frame's few
// thousand pixels; instrumenting each of those reads cost more than the short
// games the fuzzer plays, and they stay on the screen (every rectangle is
// clipped to it).
#define CUBEFALL_UNCHECKED_READS __attribute__((no_sanitize("address", "undefined")))

// Whether the n bytes at p are all 0.
CUBEFALL_UNCHECKED_READS bool AllZero(const std::uint8_t* p, std::size_t n) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        any |= w;
    }
    for (; i < n; ++i) any |= p[i];
    return any == 0;
}

// Whether the n bytes at p and at q are the same.
CUBEFALL_UNCHECKED_READS bool Same(const std::uint8_t* p, const std::uint8_t* q, std::size_t n) {
    std::uint8_t diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= p[i] ^ q[i];
    return diff == 0;
}

}  // namespace

void InvariantChecker::FieldDrawn(const Framebuffer& screen) {
    const int mid = Field::top + (static_cast<std::uint16_t>(Field::bottom - Field::top) >> 1) - 3;
    const int label_top = mid - 6, label_bottom = mid + 8 + 6 + 6;
    const int cx = Field::left + (static_cast<std::uint16_t>(Field::right - Field::left) >> 1);
    const int w = textwidth(kCreditLine);
    const Rect painted[] = {
        // The playfield's bar: four pixels beyond the cells on the left and
        // top, five on the right and bottom (right and bottom are one past
        // the cells).
        {Field::left - 4, Field::top - 4, Field::right + 4, Field::bottom + 4},
        // The status label in either view: the widest label any caption gives.
        {0, label_top, Field::left - 8, label_bottom},
        {0, MAX_Y - label_bottom, Field::left - 8, MAX_Y - label_top},
        // The credit line, centred under the playfield.
        {cx - w / 2, Field::bottom + 20, cx - w / 2 + w - 1, Field::bottom + 27},
    };
    constexpr std::size_t kPainted = std::size(painted);

    // Everything else must stay background, cut into rectangles: between two
    // consecutive top or bottom edges of the painted areas every row is
    // painted over the same columns.
    const int width = screen.width(), height = screen.height();
    auto add = [width, height](std::vector<Rect>& to, Rect r) {
        r = {std::max(r.x1, 0), std::max(r.y1, 0), std::min(r.x2, width - 1), std::min(r.y2, height - 1)};
        if (r.x1 <= r.x2 && r.y1 <= r.y2) to.push_back(r);
    };
    std::array<int, 2 * kPainted + 2> edges{0, height};
    for (std::size_t i = 0; i < kPainted; ++i) {
        edges[2 + 2 * i] = std::clamp(painted[i].y1, 0, height);
        edges[3 + 2 * i] = std::clamp(painted[i].y2 + 1, 0, height);
    }
    std::sort(edges.begin(), edges.end());
    const auto edges_end = std::unique(edges.begin(), edges.end());
    background_.clear();
    background_.reserve(4 * edges.size());
    for (auto e = edges.begin(); e + 1 < edges_end; ++e) {
        const int y1 = e[0], y2 = e[1] - 1;
        std::array<std::pair<int, int>, kPainted> covered;  // kept in order of x1
        std::size_t n = 0;
        for (const Rect& r : painted) {
            if (r.y1 > y1 || y2 > r.y2) continue;
            std::size_t i = n++;
            for (; i > 0 && covered[i - 1].first > r.x1; --i) covered[i] = covered[i - 1];
            covered[i] = {r.x1, r.x2};
        }
        int x = 0;  // the first column not yet placed
        for (std::size_t i = 0; i < n; ++i) {
            add(background_, {x, y1, covered[i].first - 1, y2});
            x = std::max(x, covered[i].second + 1);
        }
        add(background_, {x, y1, width - 1, y2});
    }

    // The four frame rings together are the band between the playfield's
    // cells and four pixels beyond them on every side.
    frame_rects_.clear();
    frame_rects_.reserve(4);
    add(frame_rects_, {Field::left - 4, Field::top - 4, Field::right + 4, Field::top - 1});
    add(frame_rects_, {Field::left - 4, Field::bottom + 1, Field::right + 4, Field::bottom + 4});
    add(frame_rects_, {Field::left - 4, Field::top, Field::left - 1, Field::bottom});
    add(frame_rects_, {Field::right + 1, Field::top, Field::right + 4, Field::bottom});
    std::size_t frame_size = 0;
    for (const Rect& r : frame_rects_)
        frame_size += static_cast<std::size_t>(r.x2 - r.x1 + 1) * static_cast<std::size_t>(r.y2 - r.y1 + 1);
    frame_.resize(frame_size);
    const std::uint8_t* px = screen.pixels().data();
    std::uint8_t* to = frame_.data();
    for (const Rect& r : frame_rects_)
        for (int y = r.y1; y <= r.y2; ++y) {
            const auto n = static_cast<std::size_t>(r.x2 - r.x1 + 1);
            std::memcpy(to, px + static_cast<std::size_t>(y) * width + r.x1, n);
            to += n;
        }

    // Where the cell centres lie in the screen's memory, row by row, in
    // either view (a centre off the screen would read as colour 0).
    centres_.clear();
    mirrored_centres_.clear();
    centres_.reserve(ROWS * COLS);
    mirrored_centres_.reserve(ROWS * COLS);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const int x = Field::left + c * CELL_W + HALF_W, y = Field::top + r * CELL_H + HALF_H;
            auto at = [&](int at_y) {
                const bool on_screen = x >= 0 && x < width && at_y >= 0 && at_y < height;
                return on_screen ? static_cast<std::size_t>(at_y) * width + x : kOffScreen;
            };
            centres_.push_back(at(y));
            mirrored_centres_.push_back(at(MAX_Y - y));
        }

    have_field_ = true;
    read_all_ = !screen.drawn_since_made();
    checked_generation_ = ~0ull;
    label_checked_.reset();
    last_score_ = Cube::Count;
    last_d_count_ = D_COUNT;
}

InvariantChecker::LabelInputs InvariantChecker::CurrentLabelInputs() {
    // The caption shows Cube::Count and Tcount; the view it is drawn in
    // turns on COUNT and D_COUNT.
    return {Cube::Count, COUNT, D_COUNT, Cube::Tcount};
}

std::optional<std::string> InvariantChecker::Check(Framebuffer& screen) {
    if (!have_field_) return std::nullopt;
    if (auto e = CheckCounters()) return e;
    if (screen.generation() == checked_generation_) return std::nullopt;  // nothing drawn since
    checked_generation_ = screen.generation();
    if (auto e = CheckCells(screen)) return e;
    if (label_checked_ == CurrentLabelInputs()) return std::nullopt;
    return CheckScreen(screen);
}

std::optional<std::string> InvariantChecker::CheckAll(Framebuffer& screen) {
    if (!have_field_) return std::nullopt;
    if (auto e = CheckCounters()) return e;
    checked_generation_ = screen.generation();
    if (auto e = CheckCells(screen)) return e;
    return CheckScreen(screen);
}

std::optional<std::string> InvariantChecker::CheckScreen(Framebuffer& screen) {
    label_checked_ = CurrentLabelInputs();
    if (auto e = CheckBackground(screen)) return e;
    if (auto e = CheckFrame(screen)) return e;
    // Both passed: from here on only what is drawn next can break them.
    screen.forget_drawn();
    read_all_ = false;
    return std::nullopt;
}

// Calls read(y, x1, x2) for the rows of r, each with its columns that may
// have changed since the background and the frame last passed (all of them,
// or those drawn on since), in order, until read returns false.
template <typename Read>
bool InvariantChecker::ForChanged(const Framebuffer& screen, const Rect& r, Read read) const {
    constexpr int kBand = Framebuffer::kBandRows;
    for (int y = r.y1; y <= r.y2;) {
        const int band_end = std::min(r.y2, (y / kBand + 1) * kBand - 1);
        int x1 = r.x1, x2 = r.x2;
        if (!read_all_) {
            const Framebuffer::Span& drawn = screen.drawn()[static_cast<std::size_t>(y / kBand)];
            x1 = std::max(x1, drawn.x1);
            x2 = std::min(x2, drawn.x2);
        }
        for (; y <= band_end; ++y)
            if (x1 <= x2 && !read(y, x1, x2)) return false;
    }
    return true;
}

std::optional<std::string> InvariantChecker::CheckCells(const Framebuffer& screen) const {
    // Read as the view reads them: mirrored while the view is inverted.
    const std::vector<std::size_t>& centres = GetFlag() == 1 ? mirrored_centres_ : centres_;
    const std::uint8_t* px = screen.pixels().data();
    for (std::size_t i = 0; i < centres.size(); ++i) {
        const int colour = centres[i] == kOffScreen ? 0 : px[centres[i]];
        if (colour != 15 && (colour < 1 || colour > 6))
            return "cell (" + std::to_string(i % COLS) + ", " + std::to_string(i / COLS) + ") shows colour " +
                   std::to_string(colour);
    }
    return std::nullopt;
}

std::optional<std::string> InvariantChecker::CheckBackground(const Framebuffer& screen) const {
    const std::uint8_t* px = screen.pixels().data();
    const auto width = static_cast<std::size_t>(screen.width());
    for (const Rect& r : background_) {
        const std::size_t n = static_cast<std::size_t>(r.x2 - r.x1 + 1);
        // A rectangle as wide as the screen is one stretch of memory.
        if (read_all_ && n == width && AllZero(px + r.y1 * width, (r.y2 - r.y1 + 1) * width)) continue;
        std::optional<std::string> broken;
        ForChanged(screen, r, [&](int y, int x1, int x2) {
            const std::uint8_t* row = px + y * width;
            if (AllZero(row + x1, static_cast<std::size_t>(x2 - x1 + 1))) return true;
            for (int x = x1; x <= x2; ++x)
                if (row[x] != 0) {
                    broken = "colour " + std::to_string(row[x]) + " on the background at " + At(x, y);
                    break;
                }
            return false;
        });
        if (broken) return broken;
    }
    return std::nullopt;
}

std::optional<std::string> InvariantChecker::CheckFrame(const Framebuffer& screen) const {
    const std::uint8_t* px = screen.pixels().data();
    const auto width = static_cast<std::size_t>(screen.width());
    const std::uint8_t* first = frame_.data();  // the rectangle's first row as first drawn
    for (const Rect& r : frame_rects_) {
        const int n = r.x2 - r.x1 + 1;
        std::optional<std::string> broken;
        ForChanged(screen, r, [&](int y, int x1, int x2) {
            const std::uint8_t* row = px + y * width;
            const std::uint8_t* was = first + (y - r.y1) * n;  // that row as first drawn
            if (Same(row + x1, was + (x1 - r.x1), static_cast<std::size_t>(x2 - x1 + 1))) return true;
            for (int x = x1; x <= x2; ++x)
                if (row[x] != was[x - r.x1]) {
                    broken = "the frame changed at " + At(x, y);
                    break;
                }
            return false;
        });
        if (broken) return broken;
        first += static_cast<std::size_t>(n) * static_cast<std::size_t>(r.y2 - r.y1 + 1);
    }
    return std::nullopt;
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
