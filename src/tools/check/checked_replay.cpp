#include "tools/check/checked_replay.h"

#include "tools/check/invariants.h"

namespace cubefall {

CheckedResult CheckedReplay(const Scenario& scenario) {
    CheckedResult result;
    InvariantChecker checker;
    bool playing = false;
    auto check = [&](const HeadlessHost& host) {
        if (!result.broken) result.broken = checker.Check(*host.screen());
    };
    ReplayWatch watch;
    watch.on_event = [&](GameEvent event, const HeadlessHost& host) {
        if (event == GameEvent::FieldDrawn) {
            checker.FieldDrawn(*host.screen());
            playing = true;
        } else {
            check(host);
            playing = false;
        }
    };
    watch.on_delay = [&](const HeadlessHost& host) {
        if (playing) check(host);
    };
    result.replay = Replay(scenario, watch);
    if (!result.broken && !result.replay.stop) result.broken = "the game did not start";
    return result;
}

}  // namespace cubefall
