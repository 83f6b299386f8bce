#include "hosts/web/web_host.h"

#include <emscripten.h>

#include <array>
#include <ctime>

#include "screen/platform/cube_palette.h"
#include "screen/platform/palette.h"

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
    : pace_(PageClockNs),
      clock_base_(seed ? *seed : static_cast<std::uint32_t>(std::time(nullptr))),
      clock_start_ms_(emscripten_get_now()) {}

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
    present();
    const std::int64_t left = pace_.begin(static_cast<std::int64_t>(ms) * 1'000'000) - PageClockNs();
    // Already due: the page only yields, to paint and take keys.
    const double held_ms = page_sleep(left > 0 ? static_cast<double>(left) / 1e6 : 0);
    pace_.shift(static_cast<std::int64_t>(held_ms * 1e6));
}

std::uint32_t WebHost::seconds() {
    const double elapsed_ms = emscripten_get_now() - clock_start_ms_;
    return clock_base_ + static_cast<std::uint32_t>(elapsed_ms / 1000);
}

void WebHost::pump_keys(KeyBuffer& buffer) {
    present();
    // Keys pressed while the game was busy wait in the page in order; those
    // that find the buffer full are lost, as on the PC.
    while (const int word = page_take_key()) buffer.push(static_cast<std::uint16_t>(word));
}

void WebHost::wait_for_key(KeyBuffer& buffer) {
    for (;;) {
        pump_keys(buffer);
        if (!buffer.empty()) break;
        page_wait_for_key();
    }
    pace_.forget();
}

// On the game's clock, so that a tone lasts the pauses the game makes while
// it sounds, however late the page woke from them.
void WebHost::tone(unsigned hz) { page_tone(hz, static_cast<double>(pace_.now()) / 1e6); }

void WebHost::game_event(GameEvent event) {
    if (event == GameEvent::RunEnded) page_game_over();
}

}  // namespace cubefall
