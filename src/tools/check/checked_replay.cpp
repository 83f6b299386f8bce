// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/check/checked_replay.h"

#include <utility>

#include "screen/platform/platform.h"
#include "screen/platform/program.h"
#include "tools/check/invariants.h"

namespace cubefall {

namespace {

// The headless host, minus the pictures it keeps for a report (the screen in
// the snapshot, the last picture): the checker reads the screen the game
// draws on, while it is open. The screen's memory, when the caller keeps
// one, is lent to the game and taken back at its end.
class CheckedHost final : public HeadlessHost {
public:
    CheckedHost(HeadlessOptions options, ScreenMemory* memory) : HeadlessHost(std::move(options)), memory_(memory) {}
    void open_screen(const Framebuffer&) override {}
    void close_screen() override {}
    std::vector<std::uint8_t> screen_memory() override { return memory_ ? std::move(*memory_) : ScreenMemory{}; }
    void keep_screen_memory(std::vector<std::uint8_t> memory) override {
        if (memory_) *memory_ = std::move(memory);
    }

private:
    ScreenMemory* memory_;
};

Framebuffer& GameScreen() { return *platform().screen; }

}  // namespace

CheckedResult CheckedReplay(const Scenario& scenario, std::optional<PlayBound> bound, ScreenMemory* screen_memory) {
    HeadlessOptions options;
    options.screen = scenario.screen;
    options.seed = scenario.seed;
    options.keys = scenario.keys;
    options.until = scenario.until;
    CheckedHost host(std::move(options), screen_memory);

    CheckedResult result;
    InvariantChecker checker;
    bool playing = false;
    std::uint64_t pauses = 0, first_generation = 0;  // of play, for the bound
    // The end of play: everything is checked, whatever was drawn last.
    auto check_all = [&] {
        if (playing && !result.broken) result.broken = checker.CheckAll(GameScreen());
        playing = false;
    };
    ReplayWatch watch;
    watch.on_event = [&](GameEvent event, const HeadlessHost&) {
        if (event == GameEvent::FieldDrawn) {
            checker.FieldDrawn(GameScreen());
            first_generation = GameScreen().generation();
            playing = true;
        } else {
            check_all();
        }
    };
    watch.on_delay = [&](const HeadlessHost&) {
        if (!playing) return;
        if (scenario.until && host.now_ms() >= *scenario.until) return check_all();  // the host stops here
        if (!result.broken) result.broken = checker.Check(GameScreen());
        // Every drawing call moves the screen's generation on by one.
        if (bound && (++pauses >= bound->pauses || GameScreen().generation() - first_generation >= bound->draws)) {
            check_all();
            host.on_until();  // the replay's snapshot of a game stopped there
            exit_program(0);  // as the host does when `until` comes
        }
    };
    result.replay = ReplayOn(host, host, scenario, watch);
    if (!result.broken && !result.replay.stop) result.broken = "the game did not start";
    return result;
}

}  // namespace cubefall
