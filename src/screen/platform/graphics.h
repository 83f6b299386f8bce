// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 16-colour graphics service the game draws with: the screen is a grid of
// palette indices, and what was painted can be read back exactly.
#include <cstdint>
#include <string>
#include <string_view>

namespace cubefall {

enum { DETECT = 0 };
enum { grOk = 0, grNotDetected = -2 };
enum { SOLID_FILL = 1 };
enum { DEFAULT_FONT = 0, HORIZ_DIR = 0 };
enum { LEFT_TEXT = 0, CENTER_TEXT = 1, RIGHT_TEXT = 2 };
enum { BOTTOM_TEXT = 0, TOP_TEXT = 2 };

// Enters the highest-resolution 16-colour mode the adapter offers; the outcome
// is left in graphresult(). The driver path is not used.
void initgraph(int* graphdriver, int* graphmode, const char* path);
int graphresult();
std::string grapherrormsg(int code);
// Leaves graphics mode; lines held back for the text screen are printed now.
void closegraph();

int getmaxx();
int getmaxy();
void cleardevice();
int getbkcolor();

void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);

// Paints the rectangle between two corners, both included, in the fill colour.
void bar(int x1, int y1, int x2, int y2);
// A one-pixel line in the drawing colour, both end points included.
void line(int x1, int y1, int x2, int y2);
void putpixel(int x, int y, int colour);
int getpixel(int x, int y);

void settextstyle(int font, int direction, int size);
void settextjustify(int horizontal, int vertical);
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
int textheight(const char* text);

class Framebuffer;
// Text in the 8x8 font at `size`, its top-left corner at x, y, drawn onto
// any screen the way outtextxy draws it (for a host's own screens).
void draw_text(Framebuffer& fb, int x, int y, std::string_view text, int size, std::uint8_t colour);

// Holds a line for stderr until graphics mode is left (at once when not in it).
void report_after_graphics(const std::string& line);

}  // namespace cubefall
