// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the screen and the counters must always look like while a game runs.
// The board lives only in the pixels, so a fault in one drawing rule would
// silently corrupt the game; this watches for it from outside the rules.
#include <cstddef>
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
    // At a pause of the game: the first broken rule found, if any. The
    // counters are checked every time and the cells whenever anything was
    // drawn. The background and the frame are checked on the first picture
    // and whenever the label may have moved or changed; between those only
    // the falling cubes are drawn, and what they leave outside the cells
    // stays there (a hidden cube leaves the playfield's white, the frame is
    // never drawn again), so CheckAll at the end of play still sees it.
    // The background and the frame are read only where the screen was drawn
    // on since they last passed (the rest is as it was then), and the
    // screen is told to forget that drawing once they pass again.
    std::optional<std::string> Check(Framebuffer& screen);
    // Everything, whatever was drawn since the last check: for the end of play.
    std::optional<std::string> CheckAll(Framebuffer& screen);

private:
    std::optional<std::string> CheckCells(const Framebuffer& screen) const;
    std::optional<std::string> CheckBackground(const Framebuffer& screen) const;
    std::optional<std::string> CheckFrame(const Framebuffer& screen) const;
    std::optional<std::string> CheckCounters();
    std::optional<std::string> CheckScreen(Framebuffer& screen);

    struct Rect {
        int x1, y1, x2, y2;  // both corners included, on the screen
    };
    // What the label is drawn from: when none of it changed, neither did the label.
    struct LabelInputs {
        unsigned score, shown_score, d_count;
        int tcount;
        bool operator==(const LabelInputs&) const = default;
    };
    static LabelInputs CurrentLabelInputs();
    template <typename Read>
    bool ForChanged(const Framebuffer& screen, const Rect& r, Read read) const;

    static constexpr std::size_t kOffScreen = ~std::size_t{0};
    std::vector<std::size_t> centres_;           // each cell's centre pixel, row by row
    std::vector<std::size_t> mirrored_centres_;  // the same in the inverted view
    std::vector<Rect> background_;               // where nothing but the background may be
    std::vector<Rect> frame_rects_;              // the four frame rings together
    std::vector<std::uint8_t> frame_;            // their pixels as first drawn, row after row
    std::uint64_t checked_generation_ = ~0ull;
    std::optional<LabelInputs> label_checked_;  // at the last check of the background
    // Whether the next check of the background and the frame reads all of
    // them: the screen's drawing does not count from a picture they passed
    // on (one that held this playfield, or the black screen).
    bool read_all_ = true;
    bool have_field_ = false;
    unsigned last_score_ = 0;
    unsigned last_d_count_ = 0;
};

}  // namespace cubefall
