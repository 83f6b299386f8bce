// Plays whole games from fuzzed scenarios and checks, after every pause of the
// game, that the screen and the counters look as they must. A broken rule
// prints the scenario as a script for cubefall-sim and aborts.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/check/checked_replay.h"
#include "tools/check/random_scenario.h"

namespace {

[[noreturn]] void Broken(const std::string& what, const cubefall::Scenario& s) {
    std::fprintf(stderr, "broken: %s\n--- scenario ---\n%s", what.c_str(), cubefall::FormatScenario(s).c_str());
    std::abort();
}

}  // namespace

namespace {

// Games write their record into the current folder: each run plays in a folder
// of its own and then returns, so the fuzzer's own paths stay as given.
class PlayFolder {
public:
    PlayFolder() {
        static char folder[] = "/tmp/cubefall-fuzz-XXXXXX";
        static const bool made = mkdtemp(folder) != nullptr;
        if (!made || (home_ = open(".", O_RDONLY | O_DIRECTORY)) < 0 || chdir(folder) != 0) std::abort();
        unlink("result.txt");
    }
    ~PlayFolder() {
        if (fchdir(home_) != 0) std::abort();
        close(home_);
    }

private:
    int home_ = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cubefall::Scenario scenario = cubefall::ScenarioFromBytes(data, size);
    PlayFolder folder;
    const cubefall::CheckedResult result = cubefall::CheckedReplay(scenario);
    if (result.broken) Broken(*result.broken, scenario);
    const int expected = result.replay.stop->state == "quit" ? 1 : 0;
    if (result.replay.exit_status != expected)
        Broken("exit status " + std::to_string(result.replay.exit_status), scenario);
    return 0;
}
