#include "hosts/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <thread>

#include "hosts/sdl/key_map.h"
#include "hosts/sdl/quit_signals.h"

namespace cubefall {

namespace {

constexpr int kAudioRate = 48000;
// Blocks of 43 ms: each block wakes the audio thread, which on a virtual
// machine costs more than the block's samples do (10 ms blocks took 0.8 % of
// a core, these 0.2 %). See kSpeaker in sdl_host.h for the latency they need.
constexpr int kAudioBufferSamples = 2048;

// Sound and display libraries print their own complaints when there is no
// sound card or no display; the game runs silently then, or says in one line
// why it cannot start, so their chatter is kept off the terminal meanwhile.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, 2);
            ::close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

// The drivers that put a window where a person can see it: SDL would
// otherwise fall back to drawing off screen when there is no display.
std::string VisibleVideoDrivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

bool Unset(const char* variable) {
    const char* v = std::getenv(variable);
    return v == nullptr || *v == '\0';
}

}  // namespace

SdlHost::SdlHost(PresentPath path) : path_(path), trace_(Trace::FromEnvironment()) {}

SdlHost::~SdlHost() { close_all(); }

int SdlHost::run(const std::function<int()>& game) {
    QuitSignals signals([this] { request_quit(); });
    video_ok_ = open_display(video_error_);
    if (video_ok_) open_audio();

    int status = 0;
    std::thread game_thread([&] {
        try {
            status = game();
        } catch (const std::exception& e) {
            std::cerr << "cubefall: " << e.what() << '\n';
            status = 70;
        }
        notify(kGameDone);
    });
    if (video_ok_) main_loop();
    game_thread.join();
    close_all();
    return status;
}

void SdlHost::request_quit() {
    {
        std::lock_guard<std::mutex> lock(key_mutex_);
        quit_pending_ = true;
        keys_waiting_.store(true);
    }
    key_arrived_.notify_all();
}

// ---- the main thread ----

bool SdlHost::open_display(std::string& why) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // ours make the signals quit like Esc
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_APP_NAME, "cubefall");
    if (Unset("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, VisibleVideoDrivers().c_str());
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            why = Unset("DISPLAY") && Unset("WAYLAND_DISPLAY") ? "no display, DISPLAY is not set"
                                                                : "no display could be opened";
            why += std::string(" (") + SDL_GetError() + ")";
            return false;
        }
    }
    notice_event_ = SDL_RegisterEvents(1);

    // The largest whole enlargement that leaves a margin on the desktop.
    SDL_Rect usable{0, 0, mode_.width, mode_.height};
    SDL_GetDisplayUsableBounds(0, &usable);
    const int scale = std::max(1, std::min(usable.w * 9 / 10 / mode_.width, usable.h * 9 / 10 / mode_.height));
    window_ = SDL_CreateWindow("cubefall", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, mode_.width * scale,
                               mode_.height * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    std::string no_picture;
    if (window_ != nullptr) {
        SDL_SetWindowMinimumSize(window_, mode_.width / 2, mode_.height / 2);
        presenter_ = MakePresenter(window_, mode_.width, mode_.height, path_, no_picture);
    } else {
        no_picture = SDL_GetError();
    }
    if (presenter_ == nullptr) {
        why = "cannot open a window (" + no_picture + ")";
        close_all();
        return false;
    }
    if (trace_) trace_->line("path %s", presenter_->name());
    SDL_DisplayMode display{};
    if (SDL_GetCurrentDisplayMode(0, &display) == 0 && display.refresh_rate > 0)
        refresh_ns_ = 1'000'000'000 / display.refresh_rate;
    frames_.reset(mode_.width, mode_.height);
    shown_.assign(static_cast<std::size_t>(mode_.width) * mode_.height, 0);
    damage_.reset(mode_.width, mode_.height);
    SDL_StopTextInput();
    return true;
}

// Without a sound card the game plays silently: nothing to report.
void SdlHost::open_audio() {
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    want.callback = audio_callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts for the device, and the stream is
    // always 16-bit mono at 48 kHz as far as the speaker is concerned.
    audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(audio_device_, 0);
}

void SdlHost::audio_callback(void* self, std::uint8_t* stream, int bytes) {
    auto* host = static_cast<SdlHost*>(self);
    host->speaker_.render(reinterpret_cast<std::int16_t*>(stream), bytes / 2, MonotonicNs());
}

void SdlHost::main_loop() {
    while (!game_done_) {
        int timeout_ms = -1;  // nothing to do until something happens
        if (want_present_) {
            const std::int64_t wait = present_slot_ns_ + refresh_ns_ - MonotonicNs();
            timeout_ms = wait <= 0 ? 0 : static_cast<int>((wait + 999'999) / 1'000'000);
        }
        SDL_Event event;
        const int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
        if (got) {
            handle(event);
            while (!game_done_ && SDL_PollEvent(&event)) handle(event);
        }
        if (want_present_ && MonotonicNs() >= present_slot_ns_ + refresh_ns_) present();
    }
}

void SdlHost::handle(const SDL_Event& event) {
    if (event.type == notice_event_) {
        switch (event.user.code) {
            case kFrame: {
                frame_notice_pending_.store(false);
                if (const std::uint64_t number = frames_.take(shown_, damage_)) {
                    shown_number_ = number;
                    want_present_ = true;
                }
                break;
            }
            case kShow:
                SDL_ShowWindow(window_);
                repaint_all();
                break;
            case kScreenClosed:
                SDL_SetWindowFullscreen(window_, 0);
                SDL_HideWindow(window_);
                break;
            case kGameDone:
                game_done_ = true;
                break;
            default:
                break;
        }
        return;
    }
    switch (event.type) {
        case SDL_QUIT:
            request_quit();
            break;
        case SDL_KEYDOWN:
            key_down(event);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    repaint_all();
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            repaint_all();
            break;
        default:
            break;
    }
}

void SdlHost::key_down(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    const bool enter = key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER;
    // The window's own keys: the game never sees them.
    if (key.scancode == SDL_SCANCODE_F11 || (enter && (key.mod & KMOD_ALT) != 0)) {
        if (!event.key.repeat) toggle_fullscreen();
        return;
    }
    const std::uint16_t word = BiosKeyWord(key.scancode, key.sym, key.mod);
    if (word == 0) return;
    if (trace_) trace_->line("key %lld %04x", static_cast<long long>(MonotonicNs()), word);
    {
        std::lock_guard<std::mutex> lock(key_mutex_);
        // The game moves keys over every few milliseconds; a backlog this
        // long could only be lost to the full buffer anyway.
        if (arrived_keys_.size() < 64) arrived_keys_.push_back(word);
        keys_waiting_.store(true);
    }
    key_arrived_.notify_all();
}

void SdlHost::toggle_fullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_all();
}

void SdlHost::repaint_all() {
    repaint_all_ = true;
    want_present_ = true;
}

void SdlHost::present() {
    want_present_ = false;
    // A hidden or minimised window shows nothing; it is painted whole again
    // when it is shown or exposed.
    const std::uint32_t flags = SDL_GetWindowFlags(window_);
    if ((flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) return;
    if (damage_.empty() && !repaint_all_) return;
    const std::int64_t start = MonotonicNs();
    // At most one present per refresh on the whole, but one more may follow
    // at once: a key's effect just after a fall step is shown without
    // waiting for the next refresh.
    present_slot_ns_ = std::max(present_slot_ns_ + refresh_ns_, start - refresh_ns_);
    const bool ok = presenter_->present(shown_, damage_, repaint_all_);
    damage_.clear();
    // A window that could not be painted (its surface went while it was
    // resized) is painted whole at the next chance.
    repaint_all_ = !ok;
    if (trace_)
        trace_->line("present %lld %lld %llu %ld", static_cast<long long>(start),
                     static_cast<long long>(MonotonicNs()), static_cast<unsigned long long>(shown_number_),
                     presenter_->uploaded());
}

void SdlHost::close_all() {
    if (audio_device_ != 0) {
        SDL_CloseAudioDevice(audio_device_);
        audio_device_ = 0;
    }
    if (window_ != nullptr) SDL_SetWindowFullscreen(window_, 0);  // give the desktop its mode back
    presenter_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    SDL_Quit();
}

// ---- the game's thread ----

std::optional<ScreenMode> SdlHost::detect_screen(std::string& why) {
    if (!video_ok_) {
        why = video_error_;
        return std::nullopt;
    }
    return mode_;
}

void SdlHost::open_screen(const Framebuffer& screen) {
    screen_ = &screen;
    published_generation_ = screen.generation() - 1;  // the first picture goes out in any case
    publish_everything_ = true;
    notify(kShow);
    publish_frame();
}

void SdlHost::close_screen() {
    screen_ = nullptr;
    notify(kScreenClosed);
}

void SdlHost::delay(unsigned ms) {
    publish_frame();
    if (!trace_) {
        sleeper_.sleep_ms(ms);
        return;
    }
    const std::int64_t start = MonotonicNs();
    if (traced_woke_ns_ != 0) traced_busy_ns_ += start - traced_woke_ns_;
    ++traced_pauses_;
    traced_pause_ms_ += ms;
    sleeper_.sleep_ms(ms);
    traced_woke_ns_ = MonotonicNs();
}

std::uint32_t SdlHost::seconds() { return static_cast<std::uint32_t>(std::time(nullptr)); }

void SdlHost::pump_keys(KeyBuffer& buffer) {
    publish_frame();
    move_keys(buffer);
}

void SdlHost::wait_for_key(KeyBuffer& buffer) {
    publish_frame();  // the final picture stays up while the game waits
    while (buffer.empty()) {
        {
            std::unique_lock<std::mutex> lock(key_mutex_);
            key_arrived_.wait(lock, [this] { return !arrived_keys_.empty() || quit_pending_; });
        }
        move_keys(buffer);
    }
}

void SdlHost::tone(unsigned hz) {
    // On the game's clock, so that a tone lasts the pauses the game makes
    // while it sounds, to the sample.
    if (audio_device_ != 0) speaker_.set(sleeper_.now_ns(), hz);
}

void SdlHost::publish_frame() {
    if (screen_ == nullptr || screen_->generation() == published_generation_) return;
    published_generation_ = screen_->generation();
    if (screen_->width() != mode_.width || screen_->height() != mode_.height) return;
    const bool everything = publish_everything_;
    publish_everything_ = false;
    if (!frames_.publish(screen_->pixels().data(), everything)) return;  // drawn over with the same
    if (trace_) {
        const std::int64_t now = MonotonicNs();
        if (traced_woke_ns_ != 0) traced_busy_ns_ += now - traced_woke_ns_;
        trace_->line("frame %lld %llu %u %u %lld", static_cast<long long>(now),
                     static_cast<unsigned long long>(frames_.published()), traced_pauses_, traced_pause_ms_,
                     static_cast<long long>(traced_busy_ns_ / 1000));
        traced_pauses_ = traced_pause_ms_ = 0;
        traced_busy_ns_ = 0;
        traced_woke_ns_ = now;
    }
    if (!frame_notice_pending_.exchange(true)) notify(kFrame);
}

void SdlHost::move_keys(KeyBuffer& buffer) {
    if (!keys_waiting_.load()) return;
    std::lock_guard<std::mutex> lock(key_mutex_);
    if (trace_ && !arrived_keys_.empty())
        trace_->line("keys %lld %zu %u", static_cast<long long>(MonotonicNs()), arrived_keys_.size(), traced_pauses_);
    for (const std::uint16_t word : arrived_keys_) buffer.push(word);  // a full buffer loses the key
    arrived_keys_.clear();
    // A quit must not be lost to a full buffer: it waits for room.
    if (quit_pending_ && buffer.push(kQuitKey)) quit_pending_ = false;
    keys_waiting_.store(quit_pending_);
}

void SdlHost::notify(Notice notice) {
    if (!video_ok_) return;
    SDL_Event event{};
    event.type = notice_event_;
    event.user.code = notice;
    SDL_PushEvent(&event);
}

}  // namespace cubefall
