// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-bench-window: the game in its window, on the real window host,
// from a prepared start, for the whole-process benchmarks: a pinned seed, so
// that the game draws the same pieces as cubefall-sim does from the same
// script; a score, so that it reaches level 4 (pauses of 2 ms) within four
// pieces; cubes painted before the first piece. Keys come from the window;
// the script's key lines are not used.
//
// usage: cubefall-bench-window [--path auto|surface|renderer|probe] SCRIPT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "board/cube.h"
#include "board/field.h"
#include "game/main_loop.h"
#include "hosts/sdl/sdl_host.h"
#include "recording/replay.h"
#include "recording/scenario.h"
#include "screen/globals.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

namespace {

using namespace cubefall;

class PreparedHost : public SdlHost {
public:
    PreparedHost(PresentPath path, const Scenario& scenario) : SdlHost(path), scenario_(scenario) {}

    // The clock the game seeds its random numbers with reads the script's
    // seed at the start, as on the headless host.
    std::uint32_t seconds() override {
        const std::uint32_t now = SdlHost::seconds();
        if (!started_) {
            started_ = true;
            start_ = now;
        }
        return scenario_.seed + (now - start_);
    }

    void game_event(GameEvent event) override {
        if (event != GameEvent::FieldDrawn) return;
        if (scenario_.score) Cube::PutCount(*scenario_.score);
        PaintCells(scenario_);
    }

private:
    const Scenario& scenario_;
    bool started_ = false;
    std::uint32_t start_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    PresentPath path = PresentPath::kAuto;
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--path") == 0) {
        const std::string name = argv[arg + 1];
        if (name == "surface")
            path = PresentPath::kSurface;
        else if (name == "renderer")
            path = PresentPath::kRenderer;
        else if (name == "probe")
            path = PresentPath::kProbe;
        else if (name != "auto")
            arg = argc;  // a usage error below
        arg += 2;
    }
    if (arg + 1 != argc) {
        std::cerr << "usage: cubefall-bench-window [--path auto|surface|renderer|probe] SCRIPT\n";
        return 2;
    }
    std::ifstream in(argv[arg]);
    Scenario scenario;
    std::string error;
    if (!in || !ParseScenario(in, scenario, error)) {
        std::cerr << "cubefall-bench-window: " << (in ? error : std::string("cannot read ") + argv[arg]) << '\n';
        return 2;
    }
    ResetProgramState();
    PreparedHost host(path, scenario);
    Platform platform(host);
    return host.run([&] { return run_program(platform, GameMain); });
}
