// cubefall in a browser page: one game, with its record kept in the browser's
// own storage, then an invitation to play again.
#include <emscripten.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "game/main_loop.h"
#include "game/record_file.h"
#include "hosts/web/web_host.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

// The page's side, in page.js. The record is read in from the browser's
// storage, and its folder made the current folder, before main runs.
EM_JS(double, page_seed, (), { return CubefallPage.seed(); });
EM_ASYNC_JS(void, page_save_record, (), { await CubefallPage.saveRecord(); });
EM_JS(void, page_finished, (int status, unsigned record, unsigned score, int beaten, const char* game_error), {
    CubefallPage.finished(status, record, score, beaten !== 0, UTF8ToString(game_error));
});

int main() {
    // Emscripten's C library starts with a umask of 0777, under which the
    // record file the game makes would be unreadable the next time; a shell
    // would have given the game 022.
    umask(022);

    // A page address with ?seed=N replays one sequence of pieces; otherwise
    // the game seeds from the time of day, as it always does.
    const double seed = page_seed();
    std::optional<std::uint32_t> fixed;
    if (seed >= 0) fixed = static_cast<std::uint32_t>(seed);

    int status = 0;
    cubefall::RecordCheck check;
    {
        cubefall::WebHost host(fixed);
        cubefall::Platform platform(host);
        status = cubefall::run_program(platform, cubefall::GameMain);
        check = platform.record_check;
    }
    if (!check.done) check.previous = cubefall::ReadRecord(cubefall::kRecordFile);
    // A new record the game wrote lives on only once the browser stores it.
    if (check.beaten && check.save_error.empty()) page_save_record();
    page_finished(status, check.previous, check.score, check.beaten, check.save_error.c_str());
    // Under Asyncify main's own return does not end the program properly.
    std::exit(status);
}
