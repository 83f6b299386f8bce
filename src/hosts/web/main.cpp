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

// The page's side, in page.js. The record folder is mounted and loaded, and
// made the current folder, before main runs.
EM_JS(double, page_seed, (), { return CubefallPage.seed(); });
EM_ASYNC_JS(void, page_save_records, (), { await CubefallPage.saveRecords(); });
EM_JS(void, page_finished, (int status, unsigned record), { CubefallPage.finished(status, record); });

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
    {
        cubefall::WebHost host(fixed);
        cubefall::Platform platform(host);
        status = cubefall::run_program(platform, cubefall::GameMain);
    }
    // The record check wrote result.txt; it lives on only once stored.
    page_save_records();
    page_finished(status, cubefall::ReadRecord(cubefall::kRecordFile));
    // Under Asyncify main's own return does not end the program properly.
    std::exit(status);
}
