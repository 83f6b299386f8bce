// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/host_screens.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>

#include "hosts/sdl/controls_help.h"
#include "hosts/sdl/gamepad.h"
#include "screen/platform/graphics.h"

namespace cubefall {

namespace {

constexpr std::uint8_t kBlack = 0, kBlue = 1, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
                       kYellow = 14, kWhite = 15;
constexpr int kGlyph = 8;
constexpr int kLine = 12;  // a line of small text and the gap below it

// Every other pixel black, as a chequerboard: the picture stays readable
// behind the box but no longer looks like the game going on.
void Dim(Framebuffer& out, const std::vector<std::uint8_t>& picture) {
    const int w = out.width();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < w; ++x) {
            // A picture shorter than the frame, or an empty one, leaves the rest black; without
            // the size check the read would run past its end.
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            out.set(x, y, ((x + y) & 1) != 0 || i >= picture.size() ? kBlack : picture[i]);
        }
}

// The picture as it is, for words to go over it.
void Copy(Framebuffer& out, const std::vector<std::uint8_t>& picture) {
    const int w = out.width();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            out.set(x, y, i < picture.size() ? picture[i] : kBlack);
        }
}

void Centred(Framebuffer& out, int y, std::string_view text, int size, std::uint8_t colour) {
    // "KEYS" at size 2 is 4 * 8 * 2 = 64 pixels wide, so on a 640 pixel frame it starts at 288.
    const int w = static_cast<int>(text.size()) * kGlyph * size;
    draw_text(out, (out.width() - w) / 2, y, text, size, colour);
}

// A box in the status label's colours: blue, with a light blue ring.
void Box(Framebuffer& out, int x1, int y1, int x2, int y2) {
    out.fill(x1, y1, x2, y2, kLightBlue);
    out.fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, kBlue);
}

// Two columns of keys and what they do, the second from `second`.
template <typename Row, typename Left, typename Right>
int Columns(Framebuffer& out, int x, int second, int y, std::span<const Row> rows, Left left, Right right) {
    for (const Row& r : rows) {
        draw_text(out, x, y, left(r), 1, kLightCyan);
        draw_text(out, second, y, right(r), 1, kWhite);
        y += 14;
    }
    return y;
}

template <typename Row, typename Left>
std::size_t Widest(std::span<const Row> rows, Left left) {
    std::size_t widest = 0;
    for (const Row& r : rows) widest = std::max(widest, std::string_view(left(r)).size());
    return widest;
}

// The state in words in a band above the playfield, where the game never
// draws, so that the cells keep the player's colours and nothing of the
// board is hidden.
void StateBand(Framebuffer& out, std::string_view words) {
    Box(out, 96, kGameOverBandTop, out.width() - 97, kGameOverBandBottom);
    Centred(out, (kGameOverBandTop + kGameOverBandBottom + 1) / 2 - kGlyph, words, 2, kYellow);
}

}  // namespace

void DimPicture(Framebuffer& out, const std::vector<std::uint8_t>& picture) { Dim(out, picture); }
void DrawPanel(Framebuffer& out, int x1, int y1, int x2, int y2) { Box(out, x1, y1, x2, y2); }

std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    // A width of 0 would cut nothing off and loop forever.
    width = std::max<std::size_t>(width, 1);
    while (!text.empty()) {
        if (text.size() <= width) {
            lines.emplace_back(text);
            break;
        }
        // The search starts at index `width`, one past a full line, so a word that ends exactly
        // there still fits: "one two three" at width 7 gives "one two" and "three".
        std::size_t cut = text.rfind(' ', width);
        // A space at index 0 is no place to cut, as it would make an empty line.
        const bool at_space = cut != std::string_view::npos && cut > 0;
        if (!at_space) cut = width;
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(at_space ? cut + 1 : cut);
    }
    return lines;
}

std::vector<std::string> WrapTextToFit(std::string_view text, std::size_t width, std::size_t max_lines) {
    std::vector<std::string> lines = WrapText(text, width);
    max_lines = std::max<std::size_t>(max_lines, 1);
    if (lines.size() <= max_lines) return lines;
    lines.resize(max_lines);
    std::string& last = lines.back();
    const std::size_t room = std::max<std::size_t>(width, 4) - 3;
    if (last.size() > room) last.resize(room);
    last += "...";
    return lines;
}

void DrawHelp(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::span<const HelpLine> keys,
              bool with_pad) {
    Dim(out, picture);
    const int line = 14;
    const int pad_rows = with_pad ? static_cast<int>(kPadHelp.size()) + 2 : 0;
    const int rows = static_cast<int>(keys.size()) + pad_rows;
    const int h = 48 + rows * line + 28;
    const int top = (out.height() - h) / 2;
    const auto key = [](const HelpLine& c) -> std::string_view {
        return c.keys;
    };
    const auto action = [](const HelpLine& c) -> std::string_view {
        return c.action;
    };
    const auto control = [](const PadHelp& c) {
        return c.control;
    };
    const auto pad_action = [](const PadHelp& c) {
        return c.action;
    };
    const std::span<const PadHelp> pad(kPadHelp);
    // What the keys and the controls do in one column, two characters past
    // the longest of them.
    std::size_t widest = Widest(keys, key), widest_action = Widest(keys, action);
    if (with_pad) {
        widest = std::max(widest, Widest(pad, control));
        widest_action = std::max(widest_action, Widest(pad, pad_action));
    }
    // The box as wide as the keys of the player's own choice need, and as
    // it always was when they fit in that.
    const int text_w = static_cast<int>(widest + 2 + widest_action) * kGlyph;
    const int margin = std::clamp((out.width() - text_w - 48) / 2, 8, 80);
    Box(out, margin, top, out.width() - 1 - margin, top + h);
    Centred(out, top + 14, "KEYS", 2, kYellow);
    const int left = margin + 24, second = left + static_cast<int>(widest + 2) * kGlyph;
    int y = Columns(out, left, second, top + 44, keys, key, action);
    if (with_pad) {
        y += line / 2;
        draw_text(out, left, y, "GAMEPAD", 1, kYellow);
        y += line + line / 2;
        y = Columns(out, left, second, y, pad, control, pad_action);
    }
    Centred(out, y + 10, "any key goes back", 1, kYellow);
}

void DrawPaused(Framebuffer& out, const std::vector<std::uint8_t>& picture) {
    Dim(out, picture);
    StateBand(out, "PAUSED - any key goes on");
}

void DrawGameOverBand(Framebuffer& out, const std::vector<std::uint8_t>& picture, bool watching) {
    Copy(out, picture);
    StateBand(out, watching ? "GAME OVER" : "GAME OVER - any key goes on");
}

void DrawKeysHint(Framebuffer& out, const std::vector<std::uint8_t>& picture) {
    Copy(out, picture);
    draw_text(out, 24, 24, "F1: keys", 2, kYellow);
}

void DrawBetweenGames(Framebuffer& out, const GameSummary& game) {
    out.clear(kBlack);
    // Rows as on 640x480, and as far apart on a smaller screen.
    const auto at = [&](int y) {
        return y * out.height() / 480;
    };
    Centred(out, at(60), "GAME OVER", 3, kYellow);
    // The words and the numbers in columns: the words from one left edge,
    // the numbers to one right edge, the widest of either with room.
    const int size = 2, glyph = kGlyph * size;
    const int left = (out.width() - 14 * glyph) / 2, right = left + 14 * glyph;
    const auto figure = [&](int y, std::string_view word, unsigned n) {
        const std::string number = std::to_string(n);
        draw_text(out, left, y, word, size, kWhite);
        draw_text(out, right - static_cast<int>(number.size()) * glyph, y, number, size, kWhite);
    };
    figure(at(96), "score", game.score);
    figure(at(118), "record", game.record);
    int y = at(142);
    // Room for the best games' table below, which starts at 182.
    if (game.new_record && game.save_error.empty()) {
        Centred(out, y, "a new record!", 2, kLightGreen);
    } else if (!game.save_error.empty()) {
        Centred(out, y, "the new record could not be saved:", 1, kLightRed);
        for (const std::string& l : WrapTextToFit(game.save_error, 76, 2)) {
            y += kLine;
            Centred(out, y, l, 1, kLightRed);
        }
    }
    const BestGamesShown& best = game.best;
    if (!best.error.empty()) {
        Centred(out, at(190), "your best games could not be kept:", 1, kLightRed);
        int line_y = at(190);
        for (const std::string& l : WrapTextToFit(best.error, 76, 6)) {
            line_y += kLine;
            Centred(out, line_y, l, 1, kLightRed);
        }
    } else if (best.games.empty()) {
        Centred(out, at(230), "your best games: none yet", 1, kWhite);
    } else {
        DrawBestGamesTable(out, at(182), at(12), best.games, best.marked, std::nullopt);
    }
    if (best.typing) {
        DrawNameAsked(out, at(334), best);
        return;
    }
    // Only these keys answer the screen; any other does nothing. With a
    // table, the rows close up for its row and the line of its answer.
    const TableShown& table = game.table;
    const int row_gap = table.offered ? 18 : 22;
    const int keys_left = (out.width() - 24 * glyph) / 2, words_left = keys_left + 14 * glyph;
    const auto choice = [&](int row, std::string_view keys, std::string_view words) {
        draw_text(out, keys_left, at(330 + row * row_gap), keys, size, kLightCyan);
        draw_text(out, words_left, at(330 + row * row_gap), words, size, kWhite);
    };
    choice(0, "Enter, Space", "new game");
    choice(1, "D", "today's game");
    choice(2, "Esc, Q, X", "leave");
    choice(3, "L", "best games");
    choice(4, "O, F3", "options");
    if (!table.offered) return;
    if (!table.sent) {
        choice(5, "T", "send to table");
        return;
    }
    // The send's progress and answer in small text, as much of a long
    // reason as two lines hold.
    int line_y = at(330 + 5 * row_gap + 6);
    for (const std::string& l : WrapTextToFit(table.line, 76, 2)) {
        Centred(out, line_y, l, 1, table.taken ? kLightGreen : table.line.starts_with("sending") ? kYellow : kLightRed);
        line_y += kLine;
    }
}

void DrawRecordNotSaved(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::string_view why) {
    DrawNotSaved(out, picture, "the new record could not be saved", why);
}

void DrawNotSaved(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::string_view title,
                  std::string_view why) {
    Dim(out, picture);
    // The box stays within the window, however long the reason.
    const int room = out.height() - 20 - 60;
    const std::vector<std::string> lines =
        WrapTextToFit(why, 68, room > kLine ? static_cast<std::size_t>(room / kLine) : 1);
    // The title, a gap, and the reason's lines, with as much room above
    // them as below in the box.
    const int pad = 16, gap = 12;
    const int text_h = kGlyph + gap + static_cast<int>(lines.size()) * kLine - (kLine - kGlyph);
    const int h = text_h + 2 * pad;
    const int top = (out.height() - h) / 2;
    Box(out, 40, top, out.width() - 41, top + h);
    // A row lower: the glyphs' last row is their descenders', mostly blank.
    Centred(out, top + pad + 1, title, 1, kYellow);
    int y = top + pad + 1 + kGlyph + gap;
    for (const std::string& l : lines) {
        Centred(out, y, l, 1, kWhite);
        y += kLine;
    }
}

}  // namespace cubefall
