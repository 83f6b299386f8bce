// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/main_loop.h"

#include "board/cube.h"
#include "board/field.h"
#include "board/gravity.h"
#include "board/lines.h"
#include "board/program_state.h"
#include "board/random.h"
#include "game/controls.h"
#include "game/result.h"
#include "game/schedule.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/program.h"
#include "screen/platform/services.h"
#include "screen/view.h"

namespace cubefall {

// Runs one game from start to finish: graphics come up first because the playfield is measured
// from the screen, and the record check runs before they close. Run drops pieces of three cubes
// and, after each landing, alternates gravity and line removal until the board is stable.
int GameMain() {
    COUNT = 0;
    D_COUNT = 50;
    DELAY_T = 10;
    InitGraph();
    randomize();
    Fun();
    Result();
    closegraph();
    return 0;
}

void Fun() {
    Field field(15);
    field.Draw();
    announce(GameEvent::FieldDrawn);
    Run();
    announce(GameEvent::RunEnded);
    bioskey(0);  // the final picture stays until a key is pressed
}

int Run() {
    Cube c1, c2, c3;
    const int left = Field::get_left();
    const int top = Field::get_top();
    for (;;) {
        SetCount(left, top);
        c1.Init();
        c2.Init();
        c2.PutX(c1.x);
        c3.Init();
        c3.PutX(c1.x);
        // The piece enters one cube at a time; a cube that finds row 0 taken
        // ends the game.
        if (c1.Draw() == 0) return 0;
        // Frees row 0 for the next cube, since Draw refuses a cell that is not empty.
        c1.MoveY();
        if (c2.Draw() == 0) return 0;
        c1.MoveY();
        c2.MoveY();
        if (c3.Draw() == 0) return 0;

        // The lowest cube moves first to clear the cell for the one above; the first refusal ends
        // the fall.
        while (c1.MoveY() && c2.MoveY() && c3.MoveY()) {
            for (int i = 0; i < 100; ++i) {
                Rotate(c1, c2, c3);
                // With DELAY_T at 10, the 100 polls add up to about a second per row.
                delay(static_cast<unsigned>(DELAY_T));
            }
        }
        Down_All_Cub(left, top);
        if (Del_Cub(c1, c2, c3) > 0) Down_All_Cub(left, top);
        while (Del_All_Cub(left, top) == 1) Down_All_Cub(left, top);
    }
}

void ResetProgramState() { ProgramState{}.Restore(); }

}  // namespace cubefall
