// SPDX-License-Identifier: GPL-2.0-or-later
// The window host set up and taken down: the display and the window, the
// game's thread, and the ways a game is quit from outside (a closed window,
// a signal, a display that went away).
#include "hosts/sdl/sdl_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <thread>

#include "hosts/sdl/quit_signals.h"
#include "hosts/sdl/window_icon.h"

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
    // The signals are caught from the start but acted on from here: SDL's
    // set-up of the display (its compose table, 500 kB read a byte at a
    // time) takes 3 ms longer in a process that has a second thread.
    signals.start();
    if (video_ok_) {
        lost_display_.watch(window_);
        window_wait_.watch(window_);
        pads_->heard(window_wait_.wakes_on_fds());
    }
    // The window never waits for the sound card: it opens on a thread of its
    // own, once the first picture is shown (finish_set_up).
    if (video_ok_) audio_ = std::make_unique<AudioOutput>(speaker_, trace_.get(), AudioOutput::Start::kLater);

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
    keys_.post_quit();
    notify(kQuitRequested);
}

void SdlHost::notify(Notice notice) {
    // Once the display is gone, the window's thread only waits for the
    // game's record check: there is nothing to tell it.
    if (!video_ok_ || quit_cause_.load() == kDisplayLost) return;
    SDL_Event event{};
    event.type = notice_event_;
    event.user.code = notice;
    SDL_PushEvent(&event);
    window_wait_.wake();
}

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
    window_ = SDL_CreateWindow(replay_ ? "cubefall - replay" : "cubefall", place.x, place.y, place.width, place.height,
                               window_flags);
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
    snap_ = std::make_unique<WindowSnap>(window_, Size{mode_.width, mode_.height}, trace_.get());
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
    watching_ = replay_.has_value();
    overlay_ = std::make_unique<StateOverlay>(mode_.width, mode_.height, watching_);
    if (table_option_) {
        WindowSettings options = window_memory_->options();
        options.table = *table_option_;
        window_memory_->set_options(options);
    }
    apply_options(window_memory_->options());  // the colours above among them
    keys_hint_due_ = window_memory_->first_start() && !replay_;
    pads_ = std::make_unique<Gamepads>();
    return true;
}

// What the first picture does not wait for: the pads' subsystem (some
// milliseconds of SDL's set-up) and the sound card's opening, one after the
// other on this thread, since SDL's set-up is not to be shared between
// threads. A pad plugged in already is found then; the game starts silent
// in any case, and is heard once the device plays.
void SdlHost::finish_set_up() {
    if (set_up_) return;
    set_up_ = true;
    pads_->start();
    audio_->start();
}

void SdlHost::save_window_settings() {
    // A replay changes none of the player's files: the window it was watched
    // in, and the colours it was watched with, are not kept.
    if (window_memory_ != nullptr && !keeps_no_settings_) window_memory_->save();
}

void SdlHost::close_all() {
    save_window_settings();
    if (window_ != nullptr) SDL_SetWindowFullscreen(window_, 0);  // give the desktop its mode back
    pads_.reset();
    snap_.reset();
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

}  // namespace cubefall
