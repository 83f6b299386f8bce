// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/icon/icon_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>

namespace cubefall {

// Works in a common grid where an output pixel is w units wide and a picture pixel is size units
// wide, so overlaps need no fractions. With w = 3 and size = 2, output pixel 0 spans 0 to 3 and
// takes 2 units of picture pixel 0 and 1 of pixel 1.
std::vector<Rgb> ScaleIcon(const Framebuffer& picture, int size) {
    const int w = picture.width(), h = picture.height();
    std::vector<Rgb> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    // Edges in units of 1 / (w * size) of the width (and likewise the
    // height), so that the shares are whole numbers and the sums exact.
    for (int oy = 0; oy < size; ++oy) {
        const long y0 = static_cast<long>(oy) * h, y1 = y0 + h;
        for (int ox = 0; ox < size; ++ox) {
            const long x0 = static_cast<long>(ox) * w, x1 = x0 + w;
            long sum[3] = {0, 0, 0};
            long total = 0;
            // The last output row ends at size * h, so sy stays below h and no read leaves the
            // picture; the columns work the same way.
            for (long sy = y0 / size; sy * size < y1; ++sy) {
                const long dy = std::min(y1, (sy + 1) * size) - std::max(y0, sy * size);
                for (long sx = x0 / size; sx * size < x1; ++sx) {
                    const long dx = std::min(x1, (sx + 1) * size) - std::max(x0, sx * size);
                    const Rgb c = kPalette[picture.at(static_cast<int>(sx), static_cast<int>(sy)) & 0x0F];
                    sum[0] += c.r * dx * dy;
                    sum[1] += c.g * dx * dy;
                    sum[2] += c.b * dx * dy;
                    total += dx * dy;
                }
            }
            // Adding half the total rounds to nearest instead of down: a sum of 14 over a total of
            // 9 gives 18 / 9 = 2.
            auto mean = [&](long s) {
                return static_cast<std::uint8_t>((s + total / 2) / total);
            };
            out[static_cast<std::size_t>(oy) * static_cast<std::size_t>(size) + static_cast<std::size_t>(ox)] = {
                mean(sum[0]), mean(sum[1]), mean(sum[2])};
        }
    }
    return out;
}

std::string IconSvg(const Framebuffer& picture) {
    const int w = picture.width(), h = picture.height();
    // Greedy rectangles: from each pixel not yet drawn, as far right as the
    // colour goes, then as far down as whole rows of it go.
    std::vector<bool> drawn(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), false);
    auto at = [&](int x, int y) {
        return drawn[static_cast<std::size_t>(y * w + x)];
    };
    // A pixel already drawn never matches, which keeps the rectangles from overlapping.
    auto same = [&](int x, int y, int colour) {
        return !at(x, y) && (picture.at(x, y) & 0x0F) == colour;
    };
    // An ordered map, so the groups come out by rising colour number and the same picture gives
    // the same text.
    std::map<int, std::ostringstream> by_colour;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (at(x, y)) continue;
            const int colour = picture.at(x, y) & 0x0F;
            int right = x + 1;
            while (right < w && same(right, y, colour)) ++right;
            int bottom = y + 1;
            // Uses the final right edge, so the width must be settled before the rectangle grows
            // down. For rows AAB over AAA, the first rectangle is 2 by 2, then B and the last A
            // get one each.
            auto whole_row = [&](int row) {
                for (int i = x; i < right; ++i)
                    if (!same(i, row, colour)) return false;
                return true;
            };
            while (bottom < h && whole_row(bottom)) ++bottom;
            // Marked at once, so the scan skips these pixels later in this row and in the rows
            // below.
            for (int j = y; j < bottom; ++j)
                for (int i = x; i < right; ++i) drawn[static_cast<std::size_t>(j * w + i)] = true;
            by_colour[colour] << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << right - x << "\" height=\""
                              << bottom - y << "\"/>";
        }
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 " << w
        << ' ' << h << "\" shape-rendering=\"crispEdges\">\n";
    for (auto& [colour, rects] : by_colour) {
        const Rgb c = kPalette[static_cast<std::size_t>(colour)];
        // Exactly room for the hash sign, six hex digits and the closing null.
        char fill[8];
        std::snprintf(fill, sizeof fill, "#%02x%02x%02x", c.r, c.g, c.b);
        svg << "<g fill=\"" << fill << "\">" << rects.str() << "</g>\n";
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace cubefall
