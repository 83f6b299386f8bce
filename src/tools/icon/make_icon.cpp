// Paints the desktop icon with the game's own drawing: a square of the
// playfield in its grooved frame, and a turned piece of three bevelled cubes
// across it. Writes it as a PNG in the game's colours, enlarged by a whole
// factor so that every pixel stays crisp.
//
// usage: cubefall-icon OUT.png [FACTOR]
#include <cstdlib>
#include <iostream>
#include <string>

#include "board/cube.h"
#include "board/field.h"
#include "hosts/headless/headless_host.h"
#include "screen/globals.h"
#include "screen/platform/framebuffer.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"
#include "tools/picture/png_writer.h"

namespace {

constexpr int kSize = 96;     // three 26-pixel cells, a margin and the frame
constexpr int kFieldInset = 6;

int Paint(const std::string& path, int factor) {
    using namespace cubefall;
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) return 1;
    CELL_W = CELL_H = 26;
    HALF_W = HALF_H = 13;
    COLS = ROWS = 3;
    MAX_Y = static_cast<std::int16_t>(getmaxy());
    Field::bkcolor = 15;
    Field::left = Field::top = kFieldInset;
    Field::right = Field::bottom = kSize - kFieldInset;

    cleardevice();
    setfillstyle(SOLID_FILL, Field::bkcolor);
    bar(Field::left, Field::top, Field::right, Field::bottom);
    Field().DrawBorder();

    // A piece just turned: rising from bottom left to top right, one cube a
    // cell, in three of the cubes' colours.
    const int first = Field::left + (Field::right - Field::left - 3 * CELL_W) / 2;
    const int colours[3] = {4, 2, 1};
    for (int i = 0; i < 3; ++i) {
        Cube c;
        c.Init(first + i * CELL_W, first + (2 - i) * CELL_H, colours[i]);
        c.Draw();
    }

    const Framebuffer& small = *platform().screen;
    Framebuffer big(kSize * factor, kSize * factor);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x) big.set(x, y, small.at(x / factor, y / factor));
    std::string error;
    if (!WritePng(path, big, error)) {
        std::cerr << "cubefall-icon: " << error << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int factor = argc == 3 ? std::atoi(argv[2]) : 1;
    if ((argc != 2 && argc != 3) || factor < 1 || factor > 16) {
        std::cerr << "usage: cubefall-icon OUT.png [FACTOR]\n";
        return 2;
    }
    cubefall::HeadlessOptions options;
    options.screen = {kSize, kSize};
    cubefall::HeadlessHost host(options);
    cubefall::Platform platform(host);
    return cubefall::run_program(platform, [&] { return Paint(argv[1], factor); });
}
