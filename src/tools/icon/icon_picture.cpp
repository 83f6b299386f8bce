#include "tools/icon/icon_picture.h"

#include <cstdint>
#include <optional>

#include "board/cube.h"
#include "board/field.h"
#include "hosts/headless/headless_host.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

namespace cubefall {

namespace {

constexpr int kFieldInset = 6;

// The drawing sizes the playfield and its cells through the program-wide
// variables; the window host paints its icon before the game sets its own,
// and the game must find them as it left them.
class KeptProgramState {
public:
    KeptProgramState()
        : count_(COUNT), d_count_(D_COUNT), cols_(COLS), rows_(ROWS), cell_w_(CELL_W), cell_h_(CELL_H),
          half_w_(HALF_W), half_h_(HALF_H), max_y_(MAX_Y), delay_t_(DELAY_T), key_(KEY), sound_off_(SOUND_OFF),
          bkcolor_(Field::bkcolor), xmax_(Field::xmax), ymax_(Field::ymax), left_(Field::left), top_(Field::top),
          right_(Field::right), bottom_(Field::bottom), cube_count_(Cube::Count), cube_tcount_(Cube::Tcount) {}
    ~KeptProgramState() {
        COUNT = count_;
        D_COUNT = d_count_;
        COLS = cols_;
        ROWS = rows_;
        CELL_W = cell_w_;
        CELL_H = cell_h_;
        HALF_W = half_w_;
        HALF_H = half_h_;
        MAX_Y = max_y_;
        DELAY_T = delay_t_;
        KEY = key_;
        SOUND_OFF = sound_off_;
        Field::bkcolor = bkcolor_;
        Field::xmax = xmax_;
        Field::ymax = ymax_;
        Field::left = left_;
        Field::top = top_;
        Field::right = right_;
        Field::bottom = bottom_;
        Cube::Count = cube_count_;
        Cube::Tcount = cube_tcount_;
    }
    KeptProgramState(const KeptProgramState&) = delete;
    KeptProgramState& operator=(const KeptProgramState&) = delete;

private:
    std::uint16_t count_, d_count_;
    std::int16_t cols_, rows_, cell_w_, cell_h_, half_w_, half_h_, max_y_, delay_t_, key_;
    std::uint8_t sound_off_;
    std::int16_t bkcolor_, xmax_, ymax_, left_, top_, right_, bottom_;
    std::uint16_t cube_count_;
    std::int16_t cube_tcount_;
};

int Paint(std::optional<Framebuffer>& out) {
    int driver = DETECT, mode = 0;
    initgraph(&driver, &mode, "");
    if (graphresult() != grOk) return 1;
    CELL_W = CELL_H = 26;
    HALF_W = HALF_H = 13;
    COLS = ROWS = 3;
    MAX_Y = static_cast<std::int16_t>(getmaxy());
    Field::bkcolor = 15;
    Field::left = Field::top = kFieldInset;
    Field::right = Field::bottom = kIconSize - kFieldInset;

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
    out = *platform().screen;
    return 0;
}

}  // namespace

std::optional<Framebuffer> PaintIcon() {
    KeptProgramState kept;
    HeadlessOptions options;
    options.screen = {kIconSize, kIconSize};
    HeadlessHost host(options);
    Platform platform(host);
    std::optional<Framebuffer> picture;
    run_program(platform, [&] { return Paint(picture); });
    return picture;
}

}  // namespace cubefall
