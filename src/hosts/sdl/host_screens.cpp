// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/host_screens.h"

#include <algorithm>
#include <string>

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
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            out.set(x, y, ((x + y) & 1) != 0 || i >= picture.size() ? kBlack : picture[i]);
        }
}

void Centred(Framebuffer& out, int y, std::string_view text, int size, std::uint8_t colour) {
    const int w = static_cast<int>(text.size()) * kGlyph * size;
    draw_text(out, (out.width() - w) / 2, y, text, size, colour);
}

// A box in the status label's colours: blue, with a light blue ring.
void Box(Framebuffer& out, int x1, int y1, int x2, int y2) {
    out.fill(x1, y1, x2, y2, kLightBlue);
    out.fill(x1 + 2, y1 + 2, x2 - 2, y2 - 2, kBlue);
}

}  // namespace

std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    width = std::max<std::size_t>(width, 1);
    while (!text.empty()) {
        if (text.size() <= width) {
            lines.emplace_back(text);
            break;
        }
        std::size_t cut = text.rfind(' ', width);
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

void DrawHelp(Framebuffer& out, const std::vector<std::uint8_t>& picture) {
    Dim(out, picture);
    const int line = 14;
    const int pad_rows = static_cast<int>(kPadHelp.size());
    const int rows = static_cast<int>(kControlHelp.size()) + pad_rows + 2;
    const int h = 48 + rows * line + 28;
    const int top = (out.height() - h) / 2;
    Box(out, 80, top, out.width() - 81, top + h);
    Centred(out, top + 14, "KEYS", 2, kYellow);
    int y = top + 44;
    for (const ControlHelp& c : kControlHelp) {
        draw_text(out, 104, y, c.keys, 1, kLightCyan);
        draw_text(out, 240, y, c.action, 1, kWhite);
        y += line;
    }
    y += line / 2;
    draw_text(out, 104, y, "GAMEPAD", 1, kYellow);
    y += line + line / 2;
    for (const PadHelp& c : kPadHelp) {
        draw_text(out, 104, y, c.control, 1, kLightCyan);
        draw_text(out, 240, y, c.action, 1, kWhite);
        y += line;
    }
    Centred(out, y + 10, "any key goes back", 1, kYellow);
}

void DrawBetweenGames(Framebuffer& out, const GameSummary& game) {
    out.clear(kBlack);
    const int unit = out.height() / 24;  // 20 pixels on 640x480
    Centred(out, unit * 3, "GAME OVER", 3, kYellow);
    Centred(out, unit * 7, "score   " + std::to_string(game.score), 2, kWhite);
    Centred(out, unit * 9, "record  " + std::to_string(game.record), 2, kWhite);
    int y = unit * 11;
    if (game.new_record && game.save_error.empty()) {
        Centred(out, y, "a new record!", 2, kLightGreen);
    } else if (!game.save_error.empty()) {
        Centred(out, y, "the new record could not be saved:", 1, kLightRed);
        // The reason's lines stop a line's gap above what the player may do.
        const int room = unit * 16 - kGlyph - (y + kLine);
        const std::size_t fit = room > kGlyph ? static_cast<std::size_t>((room - kGlyph) / kLine + 1) : 1;
        for (const std::string& l : WrapTextToFit(game.save_error, 76, fit)) {
            y += kLine;
            Centred(out, y, l, 1, kLightRed);
        }
    }
    Centred(out, unit * 16, "Enter or Space   new game", 2, kLightCyan);
    Centred(out, unit * 18, "Esc              leave   ", 2, kLightCyan);
}

void DrawRecordNotSaved(Framebuffer& out, const std::vector<std::uint8_t>& picture, std::string_view why) {
    Dim(out, picture);
    // The box stays within the window, however long the reason.
    const int room = out.height() - 20 - 60;
    const std::vector<std::string> lines =
        WrapTextToFit(why, 68, room > kLine ? static_cast<std::size_t>(room / kLine) : 1);
    const int h = 40 + static_cast<int>(lines.size()) * kLine + 20;
    const int top = (out.height() - h) / 2;
    Box(out, 40, top, out.width() - 41, top + h);
    Centred(out, top + 14, "the new record could not be saved", 1, kYellow);
    int y = top + 34;
    for (const std::string& l : lines) {
        Centred(out, y, l, 1, kWhite);
        y += kLine;
    }
}

}  // namespace cubefall
