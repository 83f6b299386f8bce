#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <utility>

#include "screen/platform/cube_palette.h"
#include "screen/platform/palette.h"
#include "screen/platform/program.h"

// The page's side of each service, in page.js (CubefallPage).
EM_JS(int, page_has_canvas, (), { return CubefallPage.hasCanvas() ? 1 : 0; });
EM_JS(void, page_present, (const void* rgba, int width, int height),
      { CubefallPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(int, page_take_key, (), { return CubefallPage.takeKey(); });
EM_ASYNC_JS(void, page_wait_for_key, (), { await CubefallPage.keyArrived(); });
// Sleeps `ms`, and longer while the page holds the game: returns the time held.
EM_ASYNC_JS(double, page_sleep, (double ms), { return await CubefallPage.sleep(ms); });
EM_JS(void, page_tone, (unsigned hz, double at_ms), { CubefallPage.tone(hz, at_ms); });
EM_JS(void, page_game_over, (), { CubefallPage.gameOver(); });
EM_JS(int, page_distinct_colours, (), { return CubefallPage.distinctColours() ? 1 : 0; });
// How long the page has held the game in all (while hidden), in ms.
EM_JS(double, page_held_ms, (), { return CubefallPage.heldMs(); });
// Whether the watcher of a replay asked to leave it.
EM_JS(int, page_leave_asked, (), { return CubefallPage.leaveAsked() ? 1 : 0; });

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

}  // namespace

double PaceKeeper::pause(unsigned ms, double now_ms) {
    if (!have_deadline_ || now_ms - deadline_ms_ > kSlackMs) deadline_ms_ = now_ms;
    have_deadline_ = true;
    deadline_ms_ += ms;
    const double left = deadline_ms_ - now_ms;
    return left > 0 ? left : 0;
}

double PaceKeeper::game_time(double now_ms) const {
    return have_deadline_ && now_ms - deadline_ms_ <= kSlackMs ? deadline_ms_ : now_ms;
}

WebHost::WebHost(std::optional<std::uint32_t> seed)
    : clock_base_(seed ? *seed : static_cast<std::uint32_t>(std::time(nullptr))) {}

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
    present();
}

// The last picture stays on the canvas after the game, as the new-game line
// appears under it.
void WebHost::close_screen() {
    present();
    screen_ = nullptr;
}

void WebHost::present() {
    if (!screen_) return;
    if (shown_any_ && screen_->generation() == shown_generation_) return;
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
    const auto& pixels = screen_->pixels();
    for (std::size_t i = 0; i < pixels.size(); ++i) rgba_[i] = kLookup[pixels[i] & 0x0F];
    if (distinct) {
        const int w = screen_->width();
        const CellArea area = CubeCellArea(w, screen_->height());
        for (int y = area.y; y < area.y + area.h; ++y)
            for (int x = area.x; x < area.x + area.w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                rgba_[i] = kCells[pixels[i] & 0x0F];
            }
    }
    page_present(rgba_.data(), screen_->width(), screen_->height());
    shown_generation_ = screen_->generation();
    shown_any_ = true;
}

// The page holds the game inside a pause while it is hidden, so the game
// stands exactly where the player left it; the deadline of the pause moves on
// by the time held, and the piece falls on where its fall step was cut.
void WebHost::delay(unsigned ms) {
    leave_replay_if_asked();
    hand_over_.pass(ms);  // the game's clock, which the recording's key times are on
    present();
    pace_.shift(page_sleep(pace_.pause(ms, emscripten_get_now())));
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
    // In slices, so that the watcher can leave during a long wait; while the
    // page is hidden a slice lasts longer, and the wait with it.
    for (std::uint64_t left = wait_ms; left > 0;) {
        leave_replay_if_asked();
        const std::uint64_t slice = std::min<std::uint64_t>(left, 50);
        page_sleep(static_cast<double>(slice));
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

void WebHost::tone(unsigned hz) { page_tone(hz, pace_.game_time(emscripten_get_now())); }

void WebHost::game_event(GameEvent event) {
    if (event == GameEvent::RunEnded) page_game_over();
}

}  // namespace cubefall
