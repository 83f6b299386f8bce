// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/icon/icon_picture.h"

#include <cstdint>
#include <optional>

#include "board/cube.h"
#include "board/field.h"
#include "board/program_state.h"
#include "headless/headless_host.h"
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
    KeptProgramState() : kept_(ProgramState::Now()) {}
    ~KeptProgramState() { kept_.Restore(); }
    KeptProgramState(const KeptProgramState&) = delete;
    KeptProgramState& operator=(const KeptProgramState&) = delete;

private:
    ProgramState kept_;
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
