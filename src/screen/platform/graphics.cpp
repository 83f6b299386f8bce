// SPDX-License-Identifier: GPL-2.0-or-later
#include "screen/platform/graphics.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "screen/platform/font8x8.h"
#include "screen/platform/platform.h"

namespace cubefall {

namespace {

// Drawing settings live in the active platform, not in this file, so switching the active platform
// switches colours, text size and justification too.
GraphicsState& state() { return platform().graphics; }

// Null outside graphics mode, which is why drawing calls then do nothing and size queries return
// 0. The pointer goes stale once closegraph() or another initgraph() runs, so fetch it afresh in
// each call.
Framebuffer* screen() {
    auto& s = platform().screen;
    return s ? &*s : nullptr;
}

std::uint8_t as_colour(int c) { return static_cast<std::uint8_t>(c & 0x0F); }

// Size 0 asks for the font's natural size, which for the 8x8 font is size 1.
int effective_size() { return state().text_size < 1 ? 1 : state().text_size; }

// Only set bits are painted, so what lies behind the text stays. Above size 1 each bit becomes a
// size-by-size block: at size 2 with x = 10, column 3 covers pixels 16 and 17.
void draw_glyph(Framebuffer& fb, int x, int y, unsigned char ch, int size, std::uint8_t colour) {
    const Glyph& g = glyph_for(ch);
    if (size == 1) {  // the status label's size: a row of the glyph at a time
        for (int row = 0; row < 8; ++row) fb.plot8(x, y + row, g[row], colour);
        return;
    }
    for (int row = 0; row < 8; ++row) {
        for (int col = 0; col < 8; ++col) {
            if ((g[row] & (0x80 >> col)) == 0) continue;
            fb.fill(x + col * size, y + row * size, x + col * size + size - 1, y + row * size + size - 1, colour);
        }
    }
}

}  // namespace

void initgraph(int* graphdriver, int* graphmode, const char* /*path*/) {
    Platform& p = platform();
    // Drops colours, text settings and any earlier error, so a retry after a failure starts
    // afresh.
    p.graphics = GraphicsState{};
    std::string why;
    auto mode = p.host.detect_screen(why);
    if (!mode) {
        p.graphics.result = grNotDetected;
        p.graphics.error = why.empty() ? "no graphics adapter found" : why;
        if (graphdriver) *graphdriver = grNotDetected;
        return;
    }
    p.screen.emplace(mode->width, mode->height, p.host.screen_memory());
    // The host gets a reference to the screen held in the platform, so the screen must be in place
    // first and stay there until close_screen().
    p.host.open_screen(*p.screen);
    if (graphdriver) *graphdriver = 9;  // the VGA-class driver, whatever the mode
    if (graphmode) *graphmode = mode->height > 350 ? 2 : 1;
}

// Reading the result clears it: a second call returns grOk. The error text is kept, so
// grapherrormsg() still works afterwards.
int graphresult() {
    int r = state().result;
    state().result = grOk;
    return r;
}

std::string grapherrormsg(int code) {
    if (code == grOk) return "no error";
    const std::string& why = state().error;
    return why.empty() ? "graphics hardware not detected" : why;
}

void closegraph() {
    Platform& p = platform();
    if (p.screen) {
        // The host may show the screen until this returns, so its memory is taken only afterwards.
        p.host.close_screen();
        p.host.keep_screen_memory(std::move(*p.screen).take_memory());
        p.screen.reset();
    }
    // Runs even when no screen was opened, so lines held back are still printed.
    p.flush_deferred_messages();
}

int getmaxx() { return screen() ? screen()->width() - 1 : 0; }
int getmaxy() { return screen() ? screen()->height() - 1 : 0; }

void cleardevice() {
    if (auto* fb = screen()) fb->clear(0);
}

int getbkcolor() { return 0; }

void setcolor(int colour) { state().draw_colour = colour & 0x0F; }
int getcolor() { return state().draw_colour; }

// Every fill the game makes is solid, so the pattern is not kept.
void setfillstyle(int /*pattern*/, int colour) { state().fill_colour = colour & 0x0F; }

void bar(int x1, int y1, int x2, int y2) {
    if (auto* fb = screen()) fb->fill(x1, y1, x2, y2, as_colour(state().fill_colour));
}

void line(int x1, int y1, int x2, int y2) {
    Framebuffer* fb = screen();
    if (!fb) return;
    const std::uint8_t colour = as_colour(state().draw_colour);
    if (x1 == x2 || y1 == y2) {  // the frames and bevels: straight lines only
        fb->fill(x1, y1, x2, y2, colour);
        return;
    }
    // Bresenham's line: err decides whether to step in x, y or both, and e2 is taken once so both
    // tests see the same value. From (0,0) to (3,1), err starts at 2 and the pixels are (0,0),
    // (1,0), (2,1), (3,1).
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        fb->set(x1, y1, colour);
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void putpixel(int x, int y, int colour) {
    if (auto* fb = screen()) fb->set(x, y, as_colour(colour));
}

int getpixel(int x, int y) { return screen() ? screen()->at(x, y) : 0; }

// The game writes only across, in the one 8x8 font: only the size matters.
void settextstyle(int /*font*/, int /*direction*/, int size) { state().text_size = size; }

void settextjustify(int horizontal, int vertical) {
    state().justify_h = horizontal;
    state().justify_v = vertical;
}

int textwidth(const char* text) { return 8 * effective_size() * static_cast<int>(std::strlen(text)); }

int textheight(const char* /*text*/) { return 8 * effective_size(); }

void outtextxy(int x, int y, const char* text) {
    Framebuffer* fb = screen();
    if (!fb) return;
    const int size = effective_size();
    const int w = textwidth(text), h = textheight(text);
    // LEFT_TEXT and BOTTOM_TEXT are both 0, so each direction needs its own switch. "ABC" at size
    // 2 is 48 wide; centred on x = 100 it starts at 76.
    switch (state().justify_h) {
        case CENTER_TEXT: x -= w / 2; break;
        case RIGHT_TEXT: x -= w; break;
        default: break;
    }
    switch (state().justify_v) {
        case CENTER_TEXT: y -= h / 2; break;
        case BOTTOM_TEXT: y -= h; break;
        default: break;
    }
    draw_text(*fb, x, y, text, size, as_colour(state().draw_colour));
}

// Advances one cell per byte, with no wrapping or newline handling; `size` must be at least 1, as
// effective_size() ensures for outtextxy().
void draw_text(Framebuffer& fb, int x, int y, std::string_view text, int size, std::uint8_t colour) {
    for (const char c : text) {
        draw_glyph(fb, x, y, static_cast<unsigned char>(c), size, colour);
        x += 8 * size;
    }
}

void report_after_graphics(const std::string& line) {
    Platform& p = platform();
    // Queued even when it can be printed at once, so it follows any lines already waiting.
    p.deferred_messages.push_back(line);
    if (!p.screen) p.flush_deferred_messages();
}

}  // namespace cubefall
