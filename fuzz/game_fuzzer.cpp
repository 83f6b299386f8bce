// Plays whole games from fuzzed scenarios and checks, after every pause of the
// game, that the screen and the counters look as they must. A broken rule
// prints the scenario as a script for cubefall-sim and aborts.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/check/invariants.h"
#include "tools/check/random_scenario.h"
#include "tools/sim/replay.h"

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
    cubefall::InvariantChecker checker;
    // The board is checked from the empty playfield to the end of play; the
    // record check afterwards clears the screen for its own picture.
    bool playing = false;
    auto check = [&](const cubefall::HeadlessHost& host) {
        if (auto broken = checker.Check(*host.screen())) Broken(*broken, scenario);
    };
    cubefall::ReplayWatch watch;
    watch.on_event = [&](cubefall::GameEvent event, const cubefall::HeadlessHost& host) {
        if (event == cubefall::GameEvent::FieldDrawn) {
            checker.FieldDrawn(*host.screen());
            playing = true;
        } else {
            check(host);
            playing = false;
        }
    };
    watch.on_delay = [&](const cubefall::HeadlessHost& host) {
        if (playing) check(host);
    };
    const cubefall::ReplayResult result = cubefall::Replay(scenario, watch);
    if (!result.stop) Broken("the game did not start", scenario);
    const int expected = result.stop->state == "quit" ? 1 : 0;
    if (result.exit_status != expected) Broken("exit status " + std::to_string(result.exit_status), scenario);
    return 0;
}
