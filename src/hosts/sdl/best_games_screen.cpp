// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/best_games_screen.h"

#include <cstdio>

#include "hosts/sdl/host_screens.h"
#include "screen/platform/graphics.h"

namespace cubefall {

namespace {

// Draws the best-games table, the full screen that lists it and the field where a player types a
// name, all straight into a framebuffer. Text is placed on a grid of fixed-width characters: small
// helpers turn a column or a text's length into pixels, and the table's heading and rows go
// through the same one, so they line up. Nothing is kept between calls; the selection, the marked
// game and the typed text come in as arguments. Later drawing covers earlier drawing, so
// backgrounds have to be filled before their text.
constexpr std::uint8_t kBlack = 0, kBlue = 1, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
                       kYellow = 14, kWhite = 15;
// The side of a character cell in pixels at size 1; larger sizes multiply it.
constexpr int kGlyph = 8;

// The table's columns, in characters from its left edge: the rank, the name,
// then the figures to their right edges, then the date.
constexpr int kRankEnd = 3, kName = 4, kScoreEnd = 31, kLevelEnd = 38, kLengthEnd = 47, kDate = 49, kWidth = 59;

// The table is 59 * 8 = 472 pixels wide, so in a frame 640 pixels wide it starts at 84. The 59
// columns are the date's start at 49 plus its ten characters; a change to the columns has to keep
// kWidth in step.
int TableLeft(const Framebuffer& out) { return (out.width() - kWidth * kGlyph) / 2; }

void Centred(Framebuffer& out, int y, std::string_view text, int size, std::uint8_t colour) {
    const int w = static_cast<int>(text.size()) * kGlyph * size;
    draw_text(out, (out.width() - w) / 2, y, text, size, colour);
}

// `end` is the column just after the text. "412" with an end of 31 fills columns 28 to 30 and so
// starts 224 pixels right of `left`.
void RightTo(Framebuffer& out, int left, int end, int y, std::string_view text, std::uint8_t colour) {
    draw_text(out, left + (end - static_cast<int>(text.size())) * kGlyph, y, text, 1, colour);
}

void Row(Framebuffer& out, int left, int y, std::string_view rank, std::string_view name, std::string_view score,
         std::string_view level, std::string_view length, std::string_view date, std::uint8_t colour) {
    RightTo(out, left, kRankEnd, y, rank, colour);
    draw_text(out, left + kName * kGlyph, y, name, 1, colour);
    RightTo(out, left, kScoreEnd, y, score, colour);
    RightTo(out, left, kLevelEnd, y, level, colour);
    RightTo(out, left, kLengthEnd, y, length, colour);
    draw_text(out, left + kDate * kGlyph, y, date, 1, colour);
}

}  // namespace

// Part seconds are cut off, not rounded: 95120 ms gives "1:35". From one hour on the hours come
// first and the minutes get two digits, so 3725000 ms gives "1:02:05".
std::string LengthText(std::uint64_t ms) {
    const std::uint64_t s = ms / 1000;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
    else
        std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(s / 60), static_cast<unsigned>(s % 60));
    return text;
}

void DrawBestGamesTable(Framebuffer& out, int top, int row_height, const std::vector<BestGame>& games,
                        std::optional<std::size_t> marked, std::optional<std::size_t> selected) {
    const int left = TableLeft(out);
    Row(out, left, top, "#", "name", "score", "level", "length", "date", kLightCyan);
    // Two extra pixels set the heading apart from the first row.
    int y = top + row_height + 2;
    for (std::size_t i = 0; i < games.size(); ++i, y += row_height) {
        const BestGame& g = games[i];
        const bool is_marked = marked && *marked == i;
        // The bar is as high as a row, so bars of neighbouring rows would meet without
        // overlapping. With a row height of 20 and text at y = 132 it runs from 126 to 145, and
        // the next row's would start at 146. It is filled before the row's text, which it would
        // otherwise hide.
        if (selected && *selected == i)
            out.fill(left - 8, y - (row_height - kGlyph) / 2, left + kWidth * kGlyph + 7,
                     y + kGlyph + (row_height - kGlyph) / 2 - 1, kBlue);
        // The game just played stands out, with an arrow at its rank.
        if (is_marked) draw_text(out, left - 2 * kGlyph, y, ">", 1, kYellow);
        // The first ten characters of the ISO text are the date, such as 2027-01-02; the time is
        // left out.
        Row(out, left, y, std::to_string(i + 1), g.name, std::to_string(g.score), std::to_string(g.level),
            LengthText(g.length_ms), IsoUtc(g.played_at).substr(0, 10), is_marked ? kYellow : kWhite);
    }
}

void DrawBestGamesList(Framebuffer& out, const std::vector<BestGame>& games, std::size_t selected,
                       std::string_view note) {
    out.clear(kBlack);
    Centred(out, 24, "YOUR BEST GAMES", 3, kYellow);
    if (games.empty()) {
        Centred(out, 200, "no games kept yet: a game with a score", 1, kWhite);
        Centred(out, 214, "enters the ten", 1, kWhite);
    } else {
        // Rows start at 110 + 20 + 2 = 132, so a tenth stands at 312 and its bar ends at 325,
        // above the note at 340. More games or a greater row height would run into the note.
        DrawBestGamesTable(out, 110, 20, games, std::nullopt, selected);
    }
    int y = 340;
    // Three lines of note stand at 340, 352 and 364 and end above the keys at 390. An empty table
    // can have a note as well.
    for (const std::string& l : WrapTextToFit(note, 76, 3)) {
        Centred(out, y, l, 1, kLightRed);
        y += 12;
    }
    const int glyph = 2 * kGlyph, keys_left = (out.width() - 24 * glyph) / 2, words_left = keys_left + 10 * glyph;
    draw_text(out, keys_left, 390, "Up, Down", 2, kLightCyan);
    draw_text(out, words_left, 390, "choose", 2, kWhite);
    draw_text(out, keys_left, 412, "Enter", 2, kLightCyan);
    draw_text(out, words_left, 412, "watch it", 2, kWhite);
    draw_text(out, keys_left, 434, "Esc", 2, kLightCyan);
    draw_text(out, words_left, 434, "back", 2, kWhite);
}

// An empty `asked_for` means the question about a place in the table; otherwise its text replaces
// the heading, and the line about the keys changes with it.
void DrawNameAsked(Framebuffer& out, int top, const BestGamesShown& best) {
    Centred(out, top, best.asked_for.empty() ? "a place among your best games! your name:" : best.asked_for, 1,
            kLightGreen);
    // A field as wide as the longest name, and the cursor after the text.
    const int glyph = 2 * kGlyph, w = (static_cast<int>(kNameMaxChars) + 1) * glyph;
    // The width has one cell more than the longest name, so the cursor still fits after 20
    // characters: 21 * 16 = 336 pixels, starting at 152 in a frame 640 pixels wide.
    const int x = (out.width() - w) / 2, y = top + 16;
    out.fill(x - 6, y - 6, x + w + 5, y + glyph + 5, kLightBlue);
    // Filled two pixels smaller on each side than the light blue before it, which leaves that
    // showing as a border.
    out.fill(x - 4, y - 4, x + w + 3, y + glyph + 3, kBlue);
    // value_or returns a temporary, and binding it to this reference keeps it alive until the
    // function ends. With no text being typed the field is drawn empty.
    const std::string& typed = best.typing.value_or("");
    draw_text(out, x, y, typed, 2, kWhite);
    // The cursor is a bar three pixels high at the foot of the next free cell. After "Ada" it
    // starts 48 pixels into the field.
    out.fill(x + static_cast<int>(typed.size()) * glyph, y + glyph - 3,
             x + static_cast<int>(typed.size() + 1) * glyph - 3, y + glyph - 1, kYellow);
    Centred(out, y + 30,
            best.asked_for.empty() ? "Enter keeps it; Esc skips, as " + best.skip_name
                                   : std::string("Enter sends the game under it; Esc sends nothing"),
            1, kLightCyan);
}

}  // namespace cubefall
