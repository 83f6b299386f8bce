// SPDX-License-Identifier: GPL-2.0-or-later
// The in-process figures of `make bench`: whole scripted games on the
// headless host (pieces per second on one core), one keyboard poll with its
// pause, the screen reads and writes the rules make, handing a changed
// picture to the window's thread, and one present of each way of showing
// the picture (these need a display: run under Xvfb by bench/run.py).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "headless/headless_host.h"
#include "hosts/sdl/frame_mailbox.h"
#include "hosts/sdl/presenter.h"
#include "hosts/sdl/sdl_host.h"
#include "recording/replay.h"
#include "recording/scenario.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/services.h"
#include "screen/view.h"

namespace {

using namespace cubefall;

// ---- scripted games ----

// A pixel of the status label, inside its blue face right of the caption
// whatever the caption's length, in the upright and the inverted view alike
// (640x480). Every new piece redraws the label, and nothing else does while
// the game runs, so a mark put there is gone after each new piece.
constexpr int kMarkX = 212, kMarkY = 243;
constexpr std::uint8_t kMark = 13;

// How many pieces a game's script makes the game play: counted once, by the
// mark above, outside the timed replays.
long CountPieces(const Scenario& scenario) {
    long pieces = 0;
    bool playing = false;
    auto mark = [] {
        platform().screen->set(kMarkX, kMarkY, kMark);
    };
    ReplayWatch watch;
    watch.on_event = [&](GameEvent event, const HeadlessHost&) {
        playing = event == GameEvent::FieldDrawn;
        if (playing) mark();
    };
    watch.on_delay = [&](const HeadlessHost&) {
        if (!playing) return;
        if (platform().screen->at(kMarkX, kMarkY) != kMark) ++pieces;
        mark();
    };
    Replay(scenario, watch);
    return pieces;
}

struct ScriptedGames {
    std::vector<Scenario> games;
    long pieces = 0;
    double virtual_ms = 0;
};

// Random keys the way the soak plays: the game's own keys at random moments.
ScriptedGames RandomGames() {
    ScriptedGames g;
    std::mt19937 rng(1);
    const std::uint16_t keys[] = {0x4B00, 0x4D00, 0x4800, 0x5000, 0x3920};
    for (int i = 0; i < 20; ++i) {
        Scenario s;
        s.seed = static_cast<std::uint32_t>(rng());
        for (std::uint64_t t = rng() % 600; t < 10 * 60 * 1000; t += rng() % 600)
            s.keys.push_back({t, keys[rng() % 5]});
        g.games.push_back(s);
    }
    return g;
}

ScriptedGames FromScript(const char* path) {
    ScriptedGames g;
    std::ifstream in(path);
    Scenario s;
    std::string error;
    if (!in || !ParseScenario(in, s, error)) {
        std::fprintf(stderr, "cannot read the game %s: %s\n", path, error.c_str());
        std::exit(2);
    }
    g.games.push_back(s);
    return g;
}

void Count(ScriptedGames& g) {
    for (const Scenario& s : g.games) {
        g.pieces += CountPieces(s);
        g.virtual_ms += static_cast<double>(Replay(s).stop->time_ms);
    }
}

void BM_ScriptedGames(benchmark::State& state, ScriptedGames* games) {
    for (auto _ : state)
        for (const Scenario& s : games->games) benchmark::DoNotOptimize(Replay(s));
    state.counters["pieces"] = static_cast<double>(games->pieces);
    state.counters["pieces_per_s"] =
        benchmark::Counter(static_cast<double>(games->pieces), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["game_s_per_s"] =
        benchmark::Counter(games->virtual_ms / 1000, benchmark::Counter::kIsIterationInvariantRate);
}

// ---- the layer under the rules ----

struct HeadlessPlatform {
    HeadlessHost host{HeadlessOptions{}};
    Platform platform{host};
    ActivePlatform active{platform};
    HeadlessPlatform() { platform.screen.emplace(640, 480); }
};

// One keyboard poll and its pause, as the piece loop makes a hundred times a
// fall step.
void BM_HeadlessPoll(benchmark::State& state) {
    HeadlessPlatform p;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bioskey(1));
        delay(10);
    }
}

// What the rules read a cell with, through the mirrored view.
void BM_Getpixel(benchmark::State& state) {
    HeadlessPlatform p;
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Getpixel(241 + x, 70));
        x = (x + 26) % 182;
    }
}

// A cube's cell filled, as a cube is drawn or hidden.
void BM_BarCell(benchmark::State& state) {
    HeadlessPlatform p;
    int colour = 1;
    for (auto _ : state) {
        setfillstyle(1, colour);
        Bar(229, 58, 253, 82);
        colour = colour % 6 + 1;
    }
}

// ---- the window host, without a window ----

// The window host's own part of a poll: moving keys over and looking for a
// changed picture, with a pause of 0 (the sleep itself is the pauses' floor).
void BM_WindowHostPoll(benchmark::State& state) {
    SdlHost host;
    KeyBuffer keys;
    for (auto _ : state) {
        host.pump_keys(keys);
        host.delay(0);
    }
}

// A picture of the game: the empty playfield with a piece in it.
std::vector<std::uint8_t> GamePicture() {
    std::vector<std::uint8_t> p(640 * 480, 0);
    auto cell = [&](int c, int r, std::uint8_t colour) {
        for (int y = 57 + r * 26 + 1; y < 57 + r * 26 + 26; ++y)
            for (int x = 228 + c * 26 + 1; x < 228 + c * 26 + 26; ++x)
                p[static_cast<std::size_t>(y) * 640 + x] = colour;
    };
    for (int y = 57; y <= 57 + 14 * 26; ++y)
        for (int x = 228; x <= 228 + 7 * 26; ++x) p[static_cast<std::size_t>(y) * 640 + x] = 15;
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 7; ++c) cell(c, r, 15);
    return p;
}

// The two pictures of a fall step: a piece of three cubes one row lower.
struct FallStep {
    std::vector<std::uint8_t> before = GamePicture(), after;
    Damage damage;
    FallStep() {
        auto cell = [](std::vector<std::uint8_t>& p, int c, int r, std::uint8_t colour) {
            for (int y = 57 + r * 26 + 1; y < 57 + r * 26 + 26; ++y)
                for (int x = 228 + c * 26 + 1; x < 228 + c * 26 + 26; ++x)
                    p[static_cast<std::size_t>(y) * 640 + x] = colour;
        };
        after = before;
        for (int r = 3; r < 6; ++r) cell(before, 3, r, static_cast<std::uint8_t>(r - 2));
        for (int r = 4; r < 7; ++r) cell(after, 3, r, static_cast<std::uint8_t>(r - 3));
        damage.reset(640, 480);
        for (int y = 57 + 3 * 26; y < 57 + 7 * 26; ++y) damage.add_row(y, 228 + 3 * 26, 228 + 4 * 26);
    }
};

// The game's thread hands a fall step's picture to the window's thread.
void BM_PublishFallStep(benchmark::State& state) {
    FallStep f;
    FrameMailbox box;
    box.reset(640, 480);
    std::vector<std::uint8_t> shown(f.before.size());
    Damage d;
    d.reset(640, 480);
    bool flip = false;
    for (auto _ : state) {
        box.publish((flip ? f.after : f.before).data());
        flip = !flip;
        state.PauseTiming();
        box.take(shown, d);
        d.clear();
        state.ResumeTiming();
    }
}

// ---- one present, in a window of 1280 x 960 (or of the size given) ----

class Window {
public:
    explicit Window(PresentPath path, int width = 1280, int height = 960) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why_ = SDL_GetError();
            return;
        }
        window_ = SDL_CreateWindow("cubefall-bench", 0, 0, width, height, 0);
        if (window_ == nullptr) {
            why_ = SDL_GetError();
            return;
        }
        presenter_ = MakePresenter(window_, 640, 480, path, why_);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {}
    }
    ~Window() {
        presenter_.reset();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    Presenter* presenter() { return presenter_.get(); }
    const std::string& why() const { return why_; }

private:
    SDL_Window* window_ = nullptr;
    std::unique_ptr<Presenter> presenter_;
    std::string why_;
};

void BM_PresentAt(benchmark::State& state, PresentPath path, bool whole, int width, int height) {
    Window w(path, width, height);
    if (w.presenter() == nullptr) {
        state.SkipWithError(("no window: " + w.why()).c_str());
        return;
    }
    FallStep f;
    Damage none;
    none.reset(640, 480);
    w.presenter()->present(f.before, none, true);
    bool flip = false;
    long uploaded = 0;
    for (auto _ : state) {
        if (!w.presenter()->present(flip ? f.after : f.before, f.damage, whole)) {
            state.SkipWithError("the present failed");
            return;
        }
        uploaded = w.presenter()->uploaded();
        flip = !flip;
    }
    state.SetLabel(w.presenter()->name());
    state.counters["window_px"] = static_cast<double>(uploaded);
}

void BM_Present(benchmark::State& state, PresentPath path, bool whole) { BM_PresentAt(state, path, whole, 1280, 960); }

}  // namespace

// usage: cubefall-micro-bench [GAME_SCRIPT] [--benchmark_... flags]
int main(int argc, char** argv) {
    static ScriptedGames long_game;
    const bool have_game = argc > 1 && std::string(argv[1]).rfind("--", 0) != 0;
    if (have_game) {
        long_game = FromScript(argv[1]);
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    // Replays keep the record in the current folder.
    char folder[] = "/tmp/cubefall-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 2;

    static ScriptedGames random_games = RandomGames();
    Count(random_games);
    benchmark::RegisterBenchmark("headless/random_keys_20_games", BM_ScriptedGames, &random_games)
        ->Unit(benchmark::kMillisecond);
    if (have_game) {
        Count(long_game);
        benchmark::RegisterBenchmark("headless/ten_minute_game", BM_ScriptedGames, &long_game)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("headless/poll_and_pause", BM_HeadlessPoll);
    benchmark::RegisterBenchmark("headless/getpixel", BM_Getpixel);
    benchmark::RegisterBenchmark("headless/bar_cell", BM_BarCell);
    benchmark::RegisterBenchmark("window/host_poll_without_pause", BM_WindowHostPoll);
    benchmark::RegisterBenchmark("window/publish_fall_step", BM_PublishFallStep);
    benchmark::RegisterBenchmark("present/surface_fall_step", BM_Present, PresentPath::kSurface, false)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("present/surface_whole", BM_Present, PresentPath::kSurface, true)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    // 1440 x 1080 shows the picture 2.25 times: sharp, each edge averaged.
    benchmark::RegisterBenchmark("present/surface_fall_step_2.25x", BM_PresentAt, PresentPath::kSurface, false, 1440,
                                 1080)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("present/surface_whole_2.25x", BM_PresentAt, PresentPath::kSurface, true, 1440, 1080)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("present/renderer_fall_step", BM_Present, PresentPath::kRenderer, false)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("present/renderer_whole", BM_Present, PresentPath::kRenderer, true)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();
    benchmark::RegisterBenchmark("present/renderer_whole_2.25x", BM_PresentAt, PresentPath::kRenderer, true, 1440, 1080)
        ->Unit(benchmark::kMicrosecond)
        ->MeasureProcessCPUTime()
        ->UseRealTime();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    return 0;
}
