#pragma once
// The host of the game in a browser page: the screen on a canvas, the keys
// from the page's keyboard events, the speaker through WebAudio, the page's
// clock. The game's loop runs unchanged: each pause hands control back to the
// browser (the program is built with Asyncify), which meanwhile paints the
// canvas and delivers the keys pressed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/pace/deadline_chain.h"
#include "screen/platform/host.h"

namespace cubefall {

// The key words of the BIOS keyboard buffer arrive through the page, already
// translated (the page's key map, key_map.js).
class WebHost : public Host {
public:
    // `seed`: what the clock reads as the game starts, for a repeatable game;
    // nothing for the real time of day.
    explicit WebHost(std::optional<std::uint32_t> seed = std::nullopt);

    std::optional<ScreenMode> detect_screen(std::string& why) override;
    void open_screen(const Framebuffer& screen) override;
    void close_screen() override;
    void delay(unsigned ms) override;
    std::uint32_t seconds() override;
    void pump_keys(KeyBuffer& buffer) override;
    void wait_for_key(KeyBuffer& buffer) override;
    void tone(unsigned hz) override;
    void game_event(GameEvent event) override;

private:
    // Paints the canvas when the picture changed since it was last painted.
    void present();

    const Framebuffer* screen_ = nullptr;
    std::uint64_t shown_generation_ = 0;
    bool shown_any_ = false;
    std::vector<std::uint32_t> rgba_;  // the picture in the canvas's own format
    std::vector<std::uint8_t> shown_;  // the palette indices the canvas shows
    // The game's pauses on the page's clock. A browser wakes a sleeping page
    // late, and never sooner than 4 ms once timers follow one another, while
    // the fastest level pauses 2 ms a hundred times per fall step: the chain
    // takes back what each wake-up lost, and the steps keep their length.
    DeadlineChain pace_;
    std::uint32_t clock_base_;
    double clock_start_ms_;
};

}  // namespace cubefall
