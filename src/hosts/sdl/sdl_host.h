#pragma once
// The host of the real program: the screen in a desktop window, the keyboard
// from it, the speaker through the sound card, and the real clock.
//
// The game runs on a thread of its own and never waits for the window. Each
// time it pauses or reads the keyboard, a changed screen is copied aside for
// the main thread, which owns the window: it shows the newest copy at most
// once per display refresh, and turns key presses into the key words the
// game reads. So showing a picture, which can take longer than a whole pause
// between two keyboard polls, never lengthens the game's pauses.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/deadline_sleep.h"
#include "hosts/sdl/speaker.h"
#include "screen/platform/host.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace cubefall {

class SdlHost : public Host {
public:
    // The key word a quit request puts in the keyboard buffer: Esc.
    static constexpr std::uint16_t kQuitKey = 0x011B;

    SdlHost();
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Runs `game` on its own thread while the calling thread, which must be
    // the program's main thread, keeps the window. Returns what `game` returns.
    int run(const std::function<int()>& game);

    // Any thread: the player wants to leave (the window was closed, or a
    // SIGINT or SIGTERM came). It reaches the game as an Esc key, which is
    // kept back until the keyboard buffer has room for it.
    void request_quit();

    // The game's thread.
    std::optional<ScreenMode> detect_screen(std::string& why) override;
    void open_screen(const Framebuffer& screen) override;
    void close_screen() override;
    void delay(unsigned ms) override;
    std::uint32_t seconds() override;
    void pump_keys(KeyBuffer& buffer) override;
    void wait_for_key(KeyBuffer& buffer) override;
    void tone(unsigned hz) override;

private:
    enum Notice { kFrame, kShow, kScreenClosed, kGameDone };

    // The main thread.
    bool open_display(std::string& why);
    void open_audio();
    void main_loop();
    void handle(const SDL_Event& event);
    void key_down(const SDL_Event& event);
    void present();
    void toggle_fullscreen();
    void close_all();
    static void audio_callback(void* self, std::uint8_t* stream, int bytes);

    // The game's thread.
    void publish_frame();
    void move_keys(KeyBuffer& buffer);
    void notify(Notice notice);

    // Set up before the game starts, read-only afterwards.
    bool video_ok_ = false;
    std::string video_error_;
    std::uint32_t notice_event_ = 0;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::uint32_t audio_device_ = 0;
    ScreenMode mode_{640, 480};

    // The screen, handed over in three buffers so that neither side waits:
    // the game fills `frame_out_`, then swaps it with `frame_latest_`; the
    // main thread swaps `frame_latest_` into `frame_shown_` when it is fresh.
    std::mutex frame_mutex_;
    std::vector<std::uint8_t> frame_latest_;
    bool frame_fresh_ = false;
    std::atomic<bool> frame_notice_pending_{false};
    std::vector<std::uint8_t> frame_out_;    // the game's thread
    std::vector<std::uint8_t> frame_shown_;  // the main thread

    // Keys on their way from the window to the game's buffer.
    std::mutex key_mutex_;
    std::condition_variable key_arrived_;
    std::deque<std::uint16_t> arrived_keys_;
    bool quit_pending_ = false;
    std::atomic<bool> keys_waiting_{false};

    // The game's thread.
    const Framebuffer* screen_ = nullptr;
    std::uint64_t published_generation_ = 0;
    DeadlineSleeper sleeper_;
    Speaker speaker_;

    // The main thread.
    bool game_done_ = false;
    bool want_present_ = false;
    std::int64_t last_present_ns_ = 0;
    std::int64_t refresh_ns_ = 16'666'667;
};

}  // namespace cubefall
