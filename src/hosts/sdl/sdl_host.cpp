#include "hosts/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <thread>

#include "hosts/sdl/key_map.h"
#include "hosts/sdl/quit_signals.h"
#include "hosts/sdl/window_icon.h"
#include "screen/platform/program.h"

namespace cubefall {

namespace {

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

// Keys that only change what other keys mean.
bool IsModifierKey(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE:
            return true;
        default:
            return false;
    }
}

bool Unset(const char* variable) {
    const char* v = std::getenv(variable);
    return v == nullptr || *v == '\0';
}

}  // namespace

SdlHost::SdlHost(PresentPath path) : path_(path), trace_(Trace::FromEnvironment()) {}

SdlHost::~SdlHost() { close_all(); }

int SdlHost::run(const std::function<int()>& game) {
    // A write to a display that has gone away fails instead of ending the
    // process, so that the loss reaches the host (see display_lost).
    std::signal(SIGPIPE, SIG_IGN);
    QuitSignals signals([this](int signo) {
        if (signo == SIGHUP) quit_cause_.store(kHangUp);
        request_quit();
    });
    video_ok_ = open_display(video_error_);
    if (video_ok_) lost_display_.watch(window_);
    // The window never waits for the sound card: it opens on a thread of its own.
    if (video_ok_) audio_ = std::make_unique<AudioOutput>(speaker_, trace_.get());

    int status = 0;
    std::thread game_thread([&] {
        try {
            status = game();
        } catch (const std::exception& e) {
            std::cerr << "cubefall: " << e.what() << '\n';
            status = 70;
        }
        {
            std::lock_guard<std::mutex> lock(finished_mutex_);
            game_finished_ = true;
        }
        finished_.notify_all();
        notify(kGameDone);
    });
    if (video_ok_) main_loop();
    game_thread.join();
    close_all();
    if (quit_cause_.load() == kHangUp) {
        std::cerr << "cubefall: the terminal it was started from was closed; the game was quit\n";
        status = 1;
    }
    return status;
}

// The X server is gone (the session logged out, the server died): the game
// is quit as by Esc, its record check runs without a picture, and the
// program ends here, since nothing of the display can be used any more.
void SdlHost::display_lost() {
    quit_cause_.store(kDisplayLost);
    request_quit();
    {
        std::unique_lock<std::mutex> lock(finished_mutex_);
        finished_.wait(lock, [this] { return game_finished_; });
    }
    std::cerr << "cubefall: the connection to the display was lost; the game was quit\n";
    std::cerr.flush();
    std::_Exit(1);
}

void SdlHost::request_quit() {
    quit_requested_.store(true);
    // A paused game that is closed still runs its record check.
    pause_.open_for_good();
    {
        std::lock_guard<std::mutex> lock(key_mutex_);
        quit_pending_ = true;
        keys_waiting_.store(true);
    }
    key_arrived_.notify_all();
    notify(kQuitRequested);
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

    // Where the window last closed, or the largest whole enlargement that
    // fits the desktop (window_memory.h).
    window_memory_ = std::make_unique<WindowMemory>(mode_.width, mode_.height);
    const WindowPlace& place = window_memory_->opening();
    std::uint32_t window_flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (place.fullscreen) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("cubefall", place.x, place.y, place.width, place.height, window_flags);
    std::string no_picture;
    if (window_ != nullptr) {
        window_memory_->follow(window_);
        SetGameIcon(window_);  // before the game's thread starts: the drawing is the game's
        // Never smaller than the picture, where rows of it would drop out.
        SDL_SetWindowMinimumSize(window_, mode_.width, mode_.height);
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
    colours_ = colours_option_.value_or(window_memory_->colours());
    window_memory_->set_colours(colours_);
    pads_ = std::make_unique<Gamepads>();
    return true;
}

void SdlHost::main_loop() {
    while (!game_done_) {
        int timeout_ms = -1;  // nothing to do until something happens
        if (want_present_) {
            const std::int64_t wait = present_slot_ns_ + refresh_ns_ - MonotonicNs();
            timeout_ms = wait <= 0 ? 0 : static_cast<int>((wait + 999'999) / 1'000'000);
        }
        // The pads are read on time, and a held direction repeats on time.
        if (const std::optional<std::int64_t> due = pad_due_ns()) {
            const std::int64_t wait = *due - MonotonicNs();
            const int pad_ms = wait <= 0 ? 0 : static_cast<int>((wait + 999'999) / 1'000'000);
            timeout_ms = timeout_ms < 0 ? pad_ms : std::min(timeout_ms, pad_ms);
        }
        SDL_Event event;
        const int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
        if (got) {
            handle(event);
            while (!game_done_ && SDL_PollEvent(&event)) handle(event);
        }
        tick_pads();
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
                in_game_ = true;
                SDL_ShowWindow(window_);
                repaint_all();
                break;
            case kScreenClosed:
                // The window stays for the screen between games; it closes
                // when the program ends.
                in_game_ = false;
                if (hold_ != Hold::kHelp) end_hold();
                break;
            case kGameOver:
                game_over_ = true;
                update_title();
                break;
            case kGameOverEnded:
                game_over_ = false;
                update_title();
                break;
            case kQuitRequested:
                end_hold();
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
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            pad_event(event);
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    repaint_all();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    had_focus_ = true;
                    break;
                // A game the player has turned away from waits for them. A
                // window that never had the focus (no window manager to give
                // it) is not paused for lacking it.
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (had_focus_ && in_game_ && hold_ == Hold::kNone) start_hold(Hold::kFocus);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (in_game_ && hold_ == Hold::kNone) start_hold(Hold::kFocus);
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
    if (key.scancode == SDL_SCANCODE_F2) {
        if (!event.key.repeat) switch_colours();
        return;
    }
    // As on the PC, the key that ends a pause is not the game's. Shift, Ctrl
    // and the like alone do not end it, nor does a held key repeating.
    if (hold_ != Hold::kNone) {
        if (!event.key.repeat && !IsModifierKey(key.scancode)) end_hold();
        return;
    }
    if (key.scancode == SDL_SCANCODE_PAUSE) {
        if (in_game_ && !event.key.repeat) start_hold(Hold::kPauseKey);
        return;
    }
    if (key.scancode == SDL_SCANCODE_F1) {
        if (!event.key.repeat) start_hold(Hold::kHelp);
        return;
    }
    const std::uint16_t word = BiosKeyWord(key.scancode, key.sym, key.mod);
    if (word == 0) return;
    deliver_key(word);
}

// A key word from the keyboard or a pad, on its way to the game.
void SdlHost::deliver_key(std::uint16_t word) {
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

void SdlHost::switch_colours() {
    colours_ = colours_ == CubeColours::kOriginal ? CubeColours::kDistinct : CubeColours::kOriginal;
    if (window_memory_ != nullptr) window_memory_->set_colours(colours_);
    repaint_all();
}

void SdlHost::pad_event(const SDL_Event& event) {
    if (pads_ != nullptr) act_on_pad(pads_->handle(event, MonotonicNs()));
}

void SdlHost::tick_pads() {
    if (pads_ == nullptr) return;
    const std::int64_t now = MonotonicNs();
    if (now >= pads_->next_read_ns()) {
        pads_->read(now);
        SDL_Event event;
        while (!game_done_ && SDL_PollEvent(&event)) handle(event);
    }
    act_on_pad(pads_->controls().tick(MonotonicNs()));
}

std::optional<std::int64_t> SdlHost::pad_due_ns() const {
    if (pads_ == nullptr) return std::nullopt;
    const std::optional<std::int64_t> due = pads_->controls().next_due_ns();
    return due ? std::min(*due, pads_->next_read_ns()) : pads_->next_read_ns();
}

// The pads as the keyboard: a press ends a pause and is not the game's
// (nor is anything else held then, until it is let go); Start pauses as the
// Pause key does; their keys go the way the keyboard's go.
void SdlHost::act_on_pad(const std::vector<PadAction>& actions) {
    for (const PadAction& action : actions) {
        switch (action.kind) {
            case PadAction::kPress:
                if (hold_ != Hold::kNone) {
                    end_hold();
                    pads_->controls().spoil_held();
                    return;
                }
                break;
            case PadAction::kKey:
                if (hold_ == Hold::kNone) deliver_key(action.word);
                break;
            case PadAction::kPause:
                if (in_game_ && hold_ == Hold::kNone) start_hold(Hold::kPauseKey);
                break;
        }
    }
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

void SdlHost::start_hold(Hold hold) {
    hold_ = hold;
    pause_.set_paused(true);
    if (hold == Hold::kHelp) repaint_all();
    update_title();
}

void SdlHost::end_hold() {
    if (hold_ == Hold::kNone) return;
    const bool help = hold_ == Hold::kHelp;
    hold_ = Hold::kNone;
    pause_.set_paused(false);
    help_shown_.clear();
    if (help) repaint_all();
    update_title();
}

void SdlHost::update_title() {
    const char* title = "cubefall";
    if (hold_ == Hold::kHelp)
        title = "cubefall - help (any key goes back)";
    else if (hold_ != Hold::kNone)
        title = "cubefall - paused (any key goes on)";
    else if (game_over_)
        title = "cubefall - game over (any key goes on)";
    SDL_SetWindowTitle(window_, title);
}

void SdlHost::present() {
    want_present_ = false;
    // A hidden or minimised window shows nothing; it is painted whole again
    // when it is shown or exposed.
    const std::uint32_t flags = SDL_GetWindowFlags(window_);
    if ((flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0) return;
    // The cubes in the colours chosen, while the game's own picture is shown.
    const bool distinct = colours_ == CubeColours::kDistinct && in_game_ && hold_ != Hold::kHelp;
    if (distinct != distinct_shown_) {
        distinct_shown_ = distinct;
        presenter_->set_cell_colours(CellPalette(distinct ? CubeColours::kDistinct : CubeColours::kOriginal),
                                     CubeCellArea(mode_.width, mode_.height));
        repaint_all_ = true;
    }
    if (damage_.empty() && !repaint_all_) return;
    const std::int64_t start = MonotonicNs();
    // The help is drawn over the picture, never into the game's screen.
    const std::vector<std::uint8_t>* picture = &shown_;
    if (hold_ == Hold::kHelp) {
        Framebuffer help(mode_.width, mode_.height);
        DrawHelp(help, shown_);
        help_shown_ = help.pixels();
        picture = &help_shown_;
        repaint_all_ = true;
    }
    // At most one present per refresh on the whole, but one more may follow
    // at once: a key's effect just after a fall step is shown without
    // waiting for the next refresh.
    present_slot_ns_ = std::max(present_slot_ns_ + refresh_ns_, start - refresh_ns_);
    const bool ok = presenter_->present(*picture, damage_, repaint_all_);
    damage_.clear();
    // A window that could not be painted (its surface went while it was
    // resized) is painted whole at the next chance.
    repaint_all_ = !ok;
    if (trace_)
        trace_->line("present %lld %lld %llu %ld", static_cast<long long>(start),
                     static_cast<long long>(MonotonicNs()), static_cast<unsigned long long>(shown_number_),
                     presenter_->uploaded());
}

void SdlHost::save_window_settings() {
    if (window_memory_ != nullptr) window_memory_->save();
}

void SdlHost::close_all() {
    save_window_settings();
    if (window_ != nullptr) SDL_SetWindowFullscreen(window_, 0);  // give the desktop its mode back
    pads_.reset();
    presenter_.reset();
    window_memory_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    // After the window, so that a quit shows at once even while the sound
    // card is still opening; an open that does not end keeps SDL up (and
    // audio_ says so to any later call) until the process ends.
    if (audio_ != nullptr && !audio_->close()) return;
    audio_.reset();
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
    if (screen_ != nullptr) last_picture_ = screen_->pixels();
    screen_ = nullptr;
    notify(kScreenClosed);
}

void SdlHost::delay(unsigned ms) {
    leave_replay_if_asked();
    publish_frame();
    hold_while_paused();
    hand_over_.pass(ms);  // the game's clock, which the recording's key times are on
    if (trace_) {
        const std::int64_t start = MonotonicNs();
        if (traced_woke_ns_ != 0) traced_busy_ns_ += start - traced_woke_ns_;
        ++traced_pauses_;
        traced_pause_ms_ += ms;
    }
    std::int64_t due = sleeper_.begin(ms);
    // Already due (the game is catching up after a late wake-up): no sleep.
    // Otherwise a pause that begins mid-sleep holds the game, and the sleep
    // then goes on for what was left of it.
    if (due > MonotonicNs())
        while (!pause_.sleep_until(due)) due += hold_while_paused();
    if (trace_) traced_woke_ns_ = MonotonicNs();
}

// The player's pause, on the game's thread. The game's clock stands still
// meanwhile: the chain of pauses moves on by the time held, so no fall step
// comes early and no pause is cut short. The speaker is silent while the
// game is held, and a tone that was sounding comes back for what is left of
// it, since its end is a pause's end that moved on too.
std::int64_t SdlHost::hold_while_paused() {
    if (!pause_.paused()) return 0;
    publish_frame();
    const std::int64_t start = std::max(MonotonicNs(), last_switch_ns_);
    if (sounding_hz_ != 0) speaker_.set(start, 0);
    pause_.hold();
    const std::int64_t end = std::max(MonotonicNs(), start);
    sleeper_.shift(end - start);
    if (sounding_hz_ != 0) speaker_.set(end, sounding_hz_);
    last_switch_ns_ = end;
    return end - start;
}

// The game seeds its pieces from the clock's seconds; a new game started
// within the same second as the last one still gets a seed of its own.
std::uint32_t SdlHost::seconds() {
    // A replay's clock reads as the headless host's does, from the seed on.
    const auto elapsed = static_cast<std::uint32_t>(hand_over_.now_ms() / 1000);
    if (replaying_) return replay_seed_ + elapsed;
    auto now = static_cast<std::uint32_t>(std::time(nullptr));
    if (last_seed_seconds_ != 0 && now <= last_seed_seconds_) now = last_seed_seconds_ + 1;
    last_seed_seconds_ = now;
    if (!game_seed_) game_seed_ = now - elapsed;
    return now;
}

void SdlHost::begin_game() {
    hand_over_ = KeyHandOver{};
    game_seed_.reset();
}

void SdlHost::replay(std::uint32_t seed, std::vector<ScriptedKey> keys) {
    replaying_ = true;
    replay_seed_ = seed;
    // As the headless host takes them: by time, keys of one time in order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ms < b.time_ms; });
    replay_keys_ = std::move(keys);
    replay_next_ = 0;
    replay_ran_out_ = false;
}

void SdlHost::pump_keys(KeyBuffer& buffer) {
    publish_frame();
    hold_while_paused();
    move_keys(buffer);
}

void SdlHost::wait_for_key(KeyBuffer& buffer) {
    publish_frame();  // the final picture stays up while the game waits
    if (replaying_) wait_for_replayed_key(buffer);
    std::int64_t start = MonotonicNs();
    while (buffer.empty()) {
        {
            std::unique_lock<std::mutex> lock(key_mutex_);
            key_arrived_.wait(lock, [this] { return !arrived_keys_.empty() || quit_pending_; });
        }
        // The clock moves on by the wait, and the keys that ended it enter
        // at that new instant, as a replay's blocking read takes them.
        const std::int64_t now = MonotonicNs();
        hand_over_.waited(static_cast<std::uint64_t>((now - start) / 1'000'000));
        start = now;
        hand_arrived_keys(buffer);
    }
    sleeper_.forget();  // the next pause counts from the key
    if (waiting_after_game_) {
        waiting_after_game_ = false;
        notify(kGameOverEnded);
    }
}

void SdlHost::game_event(GameEvent event) {
    if (event != GameEvent::RunEnded) return;
    waiting_after_game_ = true;  // the final picture now waits for its key
    notify(kGameOver);
}

void SdlHost::tone(unsigned hz) {
    sounding_hz_ = hz;
    last_switch_ns_ = sleeper_.now_ns();
    // On the game's clock, so that a tone lasts the pauses the game makes
    // while it sounds, to the sample.
    if (audio_ != nullptr && audio_->playing()) speaker_.set(sleeper_.now_ns(), hz);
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

// Keys reach the game only where a replay of its recording puts them too
// (key_hand_over.h has the whole argument): at the first keyboard read of an
// instant of the game's clock, which counts the pauses the game asked for
// and nothing else, neither the player's pauses nor the machine's lateness.
// A key that comes in after that read waits for the first read of the next
// instant, a few milliseconds of the game's later, and is written down with
// that instant; a blocking read that found nothing moves the clock on by
// the time it waited, as the replay's blocking read moves its clock to the
// key's time. The keys and their order are those that entered the buffer,
// after any lost to a full one, so the replay's buffer holds the same keys
// at every read, the game does the same, and so asks for the same pauses:
// by induction over the reads, the same game, tone for tone.
void SdlHost::move_keys(KeyBuffer& buffer) {
    if (!hand_over_.first_read()) return;
    if (replaying_) {
        hand_replayed_keys(buffer);
        return;
    }
    hand_arrived_keys(buffer);
}

void SdlHost::hand_arrived_keys(KeyBuffer& buffer) {
    if (!keys_waiting_.load()) return;
    std::lock_guard<std::mutex> lock(key_mutex_);
    if (trace_ && !arrived_keys_.empty())
        trace_->line("keys %lld %zu %u", static_cast<long long>(MonotonicNs()), arrived_keys_.size(), traced_pauses_);
    for (const std::uint16_t word : arrived_keys_) hand_over_.hand(buffer, word);  // a full buffer loses the key
    arrived_keys_.clear();
    // A quit must not be lost to a full buffer: it waits for room.
    if (quit_pending_ && hand_over_.hand(buffer, kQuitKey)) quit_pending_ = false;
    keys_waiting_.store(quit_pending_);
}

// A recording's keys, by the headless host's rule: those whose time has come.
void SdlHost::hand_replayed_keys(KeyBuffer& buffer) {
    while (replay_next_ < replay_keys_.size() && replay_keys_[replay_next_].time_ms <= hand_over_.now_ms()) {
        hand_over_.hand(buffer, replay_keys_[replay_next_].word);  // lost when full, as it was
        ++replay_next_;
    }
}

// The blocking read of a replay: it lasts as long as the player's did, then
// takes the next recorded key at its time.
void SdlHost::wait_for_replayed_key(KeyBuffer& buffer) {
    if (replay_next_ >= replay_keys_.size()) {
        replay_ran_out_ = true;
        tone(0);
        exit_program(2);
    }
    const std::uint64_t now_ms = hand_over_.now_ms();
    const std::uint64_t due_ms = replay_keys_[replay_next_].time_ms;
    const std::uint64_t wait_ms = due_ms > now_ms ? due_ms - now_ms : 0;
    std::int64_t due = MonotonicNs() + static_cast<std::int64_t>(wait_ms) * 1'000'000;
    // In slices, so that the watcher can leave during a long wait.
    for (;;) {
        leave_replay_if_asked();
        const std::int64_t now = MonotonicNs();
        if (now >= due) break;
        if (!pause_.sleep_until(std::min(due, now + 50'000'000))) due += hold_while_paused();
    }
    hand_over_.waited(wait_ms);
    hand_replayed_keys(buffer);
}

// While a recording is watched, the player's keys are not the game's: Esc,
// like closing the window, ends the replay where it stands.
void SdlHost::leave_replay_if_asked() {
    if (!replaying_) return;
    bool leave = quit_requested();
    if (keys_waiting_.load()) {
        std::lock_guard<std::mutex> lock(key_mutex_);
        for (const std::uint16_t word : arrived_keys_) leave = leave || (word & 0xFF) == 0x1B;
        arrived_keys_.clear();
        keys_waiting_.store(quit_pending_);
    }
    if (!leave) return;
    replay_left_ = true;
    tone(0);
    exit_program(1);
}

void SdlHost::show_own_screen(const Framebuffer& screen) {
    screen_ = &screen;
    published_generation_ = screen.generation() - 1;
    publish_everything_ = true;
    publish_frame();
}

std::uint16_t SdlHost::wait_for_own_key(std::int64_t until_ns) {
    std::unique_lock<std::mutex> lock(key_mutex_);
    const auto ready = [this] { return !arrived_keys_.empty() || quit_pending_; };
    if (until_ns == 0) {
        key_arrived_.wait(lock, ready);
    } else if (!key_arrived_.wait_until(
                   lock, std::chrono::steady_clock::time_point{std::chrono::nanoseconds(until_ns)}, ready)) {
        return 0;
    }
    if (quit_pending_) {
        quit_pending_ = false;
        keys_waiting_.store(!arrived_keys_.empty());
        return kQuitKey;
    }
    const std::uint16_t word = arrived_keys_.front();
    arrived_keys_.pop_front();
    keys_waiting_.store(!arrived_keys_.empty());
    return word;
}

bool SdlHost::offer_another_game(const GameSummary& game) {
    if (!video_ok_) return false;
    Framebuffer screen(mode_.width, mode_.height);
    DrawBetweenGames(screen, game);
    show_own_screen(screen);
    bool again = false;
    for (;;) {
        const std::uint16_t word = wait_for_own_key(0);
        if (quit_requested()) break;
        const unsigned character = word & 0xFF;
        if (character == '\r' || character == ' ') {
            again = true;
            break;
        }
        if (character == 0x1B) break;
    }
    screen_ = nullptr;
    return again;
}

void SdlHost::show_record_not_saved(const std::string& why) {
    if (!video_ok_ || quit_requested()) return;
    Framebuffer screen(mode_.width, mode_.height);
    DrawRecordNotSaved(screen, last_picture_, why);
    show_own_screen(screen);
    wait_for_own_key(MonotonicNs() + 2'000'000'000);
    screen_ = nullptr;
}

void SdlHost::notify(Notice notice) {
    // Once the display is gone, waking the window's thread would write to it.
    if (!video_ok_ || quit_cause_.load() == kDisplayLost) return;
    SDL_Event event{};
    event.type = notice_event_;
    event.user.code = notice;
    SDL_PushEvent(&event);
}

}  // namespace cubefall
