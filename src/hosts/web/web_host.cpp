// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <utility>

#include "board/cube.h"
#include "screen/platform/cube_palette.h"
#include "screen/platform/palette.h"
#include "screen/platform/program.h"

// JavaScript bodies, which the C++ formatter would break.
// clang-format off
// The page's side of each service, in page.js (CubefallPage).
EM_JS(int, page_has_canvas, (), { return CubefallPage.hasCanvas() ? 1 : 0; });
// The whole picture, of which the rectangle x, y, w, h changed.
EM_JS(void, page_present, (const void* rgba, int width, int height, int x, int y, int w, int h),
      { CubefallPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, x, y, w, h); });
EM_JS(int, page_take_key, (), { return CubefallPage.takeKey(); });
EM_ASYNC_JS(void, page_wait_for_key, (), { await CubefallPage.keyArrived(); });
// Sleeps until `due_ms` on the page's clock, and longer while the page holds
// the game: returns the time held. A callback rather than a promise
// (EM_ASYNC_JS): a hundred pauses a second then cost the browser a timer
// each and little more.
EM_JS(double, page_sleep, (double due_ms), {
    return Asyncify.handleSleep(function(wake) { CubefallPage.sleep(due_ms, wake); });
});
EM_JS(void, page_tone, (unsigned hz, double at_ms), { CubefallPage.tone(hz, at_ms); });
EM_JS(void, page_game_over, (), { CubefallPage.gameOver(); });
EM_JS(int, page_distinct_colours, (), { return CubefallPage.distinctColours() ? 1 : 0; });
// How long the page has held the game in all (while hidden), in ms.
EM_JS(double, page_held_ms, (), { return CubefallPage.heldMs(); });
// Whether the watcher of a replay asked to leave it.
EM_JS(int, page_leave_asked, (), { return CubefallPage.leaveAsked() ? 1 : 0; });
EM_JS(int, page_replay_speed, (), { return CubefallPage.replaySpeed(); });
// The score and level the game's label is about to show, as the page's own text.
// clang-format on

namespace cubefall {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A palette entry as the canvas stores a pixel: red, green, blue and opaque
// alpha bytes in memory order, read as one little-endian word.
constexpr std::uint32_t CanvasPixel(Rgb c) {
    return static_cast<std::uint32_t>(c.r) | static_cast<std::uint32_t>(c.g) << 8 |
           static_cast<std::uint32_t>(c.b) << 16 | 0xFF000000u;
}

// The page's clock (milliseconds, fractional) as the chain's nanoseconds.
std::int64_t PageClockNs() { return static_cast<std::int64_t>(emscripten_get_now() * 1e6); }

}  // namespace

WebHost::WebHost(std::optional<std::uint32_t> seed)
    : pace_(PageClockNs), clock_base_(seed ? *seed : static_cast<std::uint32_t>(std::time(nullptr))) {}

void WebHost::replay(std::vector<ScriptedKey> keys) {
    replaying_ = true;
    replay_keys_ = RecordedKeys(std::move(keys));
}

std::optional<ScreenMode> WebHost::detect_screen(std::string& why) {
    if (!page_has_canvas()) {
        why = "this browser cannot draw the screen (no 2D canvas)";
        return std::nullopt;
    }
    return ScreenMode{kWidth, kHeight};
}

void WebHost::open_screen(const Framebuffer& screen) {
    screen_ = &screen;
    shown_any_ = false;
    rgba_.assign(static_cast<std::size_t>(screen.width()) * screen.height(), 0);
    shown_.assign(rgba_.size(), 0);
    present();
}

// The last picture stays on the canvas after the game, as the new-game line
// appears under it.
void WebHost::close_screen() {
    present();
    screen_ = nullptr;
}

// Only the pixels that changed are converted, and only their rectangle is
// put on the canvas: a fall step changes two cells of 300 KB, and a phone
// pays for every byte the page touches.
void WebHost::present() {
    if (!screen_) return;
    board_.look();
    if (shown_any_ && screen_->generation() == shown_generation_) return;
    shown_generation_ = screen_->generation();
    static constexpr auto kLookup = [] {
        std::array<std::uint32_t, 16> t{};
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = CanvasPixel(kPalette[i]);
        return t;
    }();
    // The cubes in the colours the page's address asks for, in the cells only.
    static const bool distinct = page_distinct_colours() != 0;
    static const auto kCells = [] {
        std::array<std::uint32_t, 16> t{};
        const std::array<Rgb, 16> cells = CellPalette(CubeColours::kDistinct);
        for (std::size_t i = 0; i < t.size(); ++i) t[i] = CanvasPixel(cells[i]);
        return t;
    }();
    const int width = screen_->width();
    const int height = screen_->height();
    const CellArea cells = CubeCellArea(width, height);
    const auto& pixels = screen_->pixels();
    int x0 = width, x1 = 0, y0 = height, y1 = 0;  // the changed rectangle, ends exclusive
    for (int y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * width;
        const std::uint8_t* now = pixels.data() + row;
        std::uint8_t* was = shown_.data() + row;
        int a = 0, b = width;
        if (shown_any_) {
            if (std::memcmp(now, was, static_cast<std::size_t>(width)) == 0) continue;
            while (now[a] == was[a]) ++a;
            while (now[b - 1] == was[b - 1]) --b;
        }
        const bool in_cells = distinct && y >= cells.y && y < cells.y + cells.h;
        for (int x = a; x < b; ++x) {
            const bool cell = in_cells && x >= cells.x && x < cells.x + cells.w;
            rgba_[row + x] = (cell ? kCells : kLookup)[now[x] & 0x0F];
        }
        std::memcpy(was + a, now + a, static_cast<std::size_t>(b - a));
        x0 = std::min(x0, a);
        x1 = std::max(x1, b);
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    shown_any_ = true;
    if (y1 == 0) return;  // drawn over with the same
    page_present(rgba_.data(), width, height, x0, y0, x1 - x0, y1 - y0);
}

// The page holds the game inside a pause while it is hidden, so the game
// stands exactly where the player left it; the deadline of the pause moves on
// by the time held, and the piece falls on where its fall step was cut.
void WebHost::delay(unsigned ms) {
    leave_replay_if_asked();
    hand_over_.pass(ms);  // the game's clock, which the recording's key times are on
    present();
    // Already due: the page only yields, to paint and take keys.
    // A recording watched with Tab held goes faster: the same pauses, shorter.
    const std::int64_t speed = replaying_ ? page_replay_speed() : 1;
    const std::int64_t due = pace_.begin(static_cast<std::int64_t>(ms) * 1'000'000 / speed);
    pace_.shift(static_cast<std::int64_t>(page_sleep(static_cast<double>(due) / 1e6) * 1e6));
}

// On the game's clock, as the headless host's clock reads: the recording's
// seed is then what the clock read as the game started.
std::uint32_t WebHost::seconds() { return clock_base_ + static_cast<std::uint32_t>(hand_over_.now_ms() / 1000); }

// Keys reach the game only where a replay of its recording puts them too
// (key_hand_over.h has the whole argument): at the first keyboard read of an
// instant of the game's clock, which counts the pauses the game asked for
// and nothing else, neither the time the page was hidden nor the browser's
// lateness. Keys pressed after that read wait in the page, in order, for the
// first read of the next instant; a blocking read that found nothing moves
// the clock on by the time it waited, as the replay's blocking read moves
// its clock to the key's time. Only keys that entered the buffer are
// written down: those that find it full are lost, as on the PC, and in the
// replay too.
void WebHost::pump_keys(KeyBuffer& buffer) {
    present();
    if (hand_over_.first_read()) hand_keys(buffer);
}

void WebHost::hand_keys(KeyBuffer& buffer) {
    if (replaying_) {
        replay_keys_.hand_due(hand_over_, buffer);
        return;
    }
    while (const int word = page_take_key()) hand_over_.hand(buffer, static_cast<std::uint16_t>(word));
}

void WebHost::wait_for_key(KeyBuffer& buffer) {
    present();  // the final picture stays up while the game waits
    if (replaying_) wait_for_replayed_key(buffer);
    while (buffer.empty()) {
        const double start = emscripten_get_now() - page_held_ms();
        page_wait_for_key();
        // The clock moves on by the wait, less the time the page was hidden,
        // and the keys that ended it enter at that new instant.
        const double waited = emscripten_get_now() - page_held_ms() - start;
        hand_over_.waited(static_cast<std::uint64_t>(std::max(0.0, waited)));
        hand_keys(buffer);
    }
    pace_.forget();
}

void WebHost::wait_for_replayed_key(KeyBuffer& buffer) {
    const std::optional<std::uint64_t> wait = replay_keys_.wait_ms(hand_over_.now_ms());
    if (!wait) {
        tone(0);
        exit_program(2);
    }
    const std::uint64_t wait_ms = *wait;
    // In slices, so that the watcher can leave during a long wait, or hurry
    // it (Tab); while the page is hidden a slice lasts longer, and the wait
    // with it. Only the real sleep is bounded, as in the window: the game's
    // clock takes the whole recorded wait.
    for (std::int64_t left = RealWaitNs(wait_ms); left > 0;) {
        leave_replay_if_asked();
        const std::int64_t slice = std::min<std::int64_t>(left, 50'000'000);
        page_sleep(emscripten_get_now() + static_cast<double>(slice) / 1e6 / page_replay_speed());
        left -= slice;
    }
    leave_replay_if_asked();
    hand_over_.waited(wait_ms);
    hand_keys(buffer);
}

void WebHost::leave_replay_if_asked() {
    if (!replaying_ || !page_leave_asked()) return;
    replay_left_ = true;
    tone(0);
    exit_program(1);
}

// On the game's clock, so that a tone lasts the pauses the game makes while
// it sounds, however late the page woke from them.
void WebHost::tone(unsigned hz) { page_tone(hz, static_cast<double>(pace_.now()) / 1e6); }

void WebHost::game_event(GameEvent event) {
    if (event == GameEvent::RunEnded) page_game_over();
}

}  // namespace cubefall
