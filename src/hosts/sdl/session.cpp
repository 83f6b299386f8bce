#include "hosts/sdl/session.h"

#include "game/main_loop.h"
#include "game/record_file.h"
#include "hosts/sdl/sdl_host.h"
#include "screen/globals.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

namespace cubefall {

int PlayGames(SdlHost& host, const std::string& record_folder) {
    int status = 0;
    for (;;) {
        // Every game starts from the program's state at load: the view
        // upright, the score 0, the sound on, an empty keyboard buffer.
        ResetProgramState();
        Platform platform(host);
        platform.record_folder = record_folder;
        status = run_program(platform, GameMain);
        const RecordCheck check = platform.record_check;
        platform.flush_deferred_messages();

        // Closing the window or a signal leaves at once, whenever it came.
        if (host.quit_requested()) break;
        // A quit key leaves the program as it always has, after its record check.
        if (status != 0) {
            if (!check.save_error.empty()) host.show_record_not_saved(check.save_error);
            break;
        }
        GameSummary summary;
        summary.score = check.score;
        summary.new_record = check.beaten;
        summary.save_error = check.save_error;
        summary.record = check.beaten && check.save_error.empty() ? check.score : check.previous;
        if (!host.offer_another_game(summary)) break;
    }
    return status;
}

}  // namespace cubefall
