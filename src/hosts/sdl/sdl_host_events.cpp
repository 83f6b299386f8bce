// SPDX-License-Identifier: GPL-2.0-or-later
// The window's thread: its event loop, and what the keys, the pads and the
// window's own events ask of the window and the game.
#include "hosts/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>

#include "hosts/sdl/key_map.h"

namespace cubefall {

namespace {

// Keys that only change what other keys mean.
bool IsModifierKey(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_MODE: return true;
        default: return false;
    }
}

// How long the first start says that F1 shows the keys.
constexpr std::int64_t kKeysHintNs = 6'000'000'000;

// The pads and the sound card wait for the first picture, but no longer
// than this for a window that is never shown.
constexpr std::int64_t kSetUpWaitNs = 250'000'000;

const std::vector<int> kNoFds;

int TimeoutMs(std::int64_t due_ns) {
    const std::int64_t wait = due_ns - MonotonicNs();
    return wait <= 0 ? 0 : static_cast<int>((wait + 999'999) / 1'000'000);
}

}  // namespace

void SdlHost::main_loop() {
    const std::int64_t set_up_due = MonotonicNs() + kSetUpWaitNs;
    while (!game_done_) {
        // Nothing to do until something happens (a held game waits so: for a
        // key, the window, a pad, a signal), unless something is due.
        int timeout_ms = -1;
        const auto due_by = [&timeout_ms](std::int64_t due_ns) {
            const int ms = TimeoutMs(due_ns);
            timeout_ms = timeout_ms < 0 ? ms : std::min(timeout_ms, ms);
        };
        if (want_present_) due_by(present_due_ns());
        if (!set_up_) due_by(set_up_due);
        // The pads are read on time, and a held direction repeats on time.
        if (const std::optional<std::int64_t> due = pad_due_ns()) due_by(*due);
        // The words over the picture that go by themselves go on time.
        const std::optional<std::int64_t> change = overlay_->next_change_ns(MonotonicNs());
        if (change) due_by(*change);
        // A resize gesture's end is seen on time.
        if (const std::optional<std::int64_t> due = snap_->due_ns()) due_by(*due);
        window_wait_.wait(timeout_ms, pads_ != nullptr ? pads_->fds() : kNoFds);
        if (change && MonotonicNs() >= *change) repaint_all();
        SDL_Event event;
        while (!game_done_ && SDL_PollEvent(&event)) handle(event);
        tick_pads();
        snap_->tick(MonotonicNs());
        if (want_present_ && MonotonicNs() >= present_due_ns()) present();
        if (!set_up_ && (shown_first_ || MonotonicNs() >= set_up_due)) finish_set_up();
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
                // On the very first start, for a few seconds: where the keys are told.
                if (keys_hint_due_) {
                    keys_hint_due_ = false;
                    overlay_->show_keys_hint(MonotonicNs(), MonotonicNs() + kKeysHintNs);
                }
                await_expose();
                break;
            case kScreenClosed:
                // The window stays for the screen between games; it closes
                // when the program ends.
                in_game_ = false;
                game_over_ = false;
                if (!own_screen_up()) end_hold();
                update_title();
                repaint_all();
                break;
            case kGameOver:
            case kGameOverEnded:
                game_over_ = event.user.code == kGameOver;
                update_title();
                repaint_all();
                break;
            case kQuitRequested: end_hold(); break;
            case kTextEntryOn: set_text_entry(NameFor::kBestGames); break;
            case kTableNameOn: set_text_entry(NameFor::kTable); break;
            case kTextEntryOff: set_text_entry(NameFor::kNone); break;
            case kWatchBegan:
            case kWatchEnded: set_watching(event.user.code == kWatchBegan); break;
            case kOpenOptions:
                if (hold_ != Hold::kOptions && hold_ != Hold::kNotKept) open_options();
                break;
            case kGameDone: game_done_ = true; break;
            default: break;
        }
        return;
    }
    switch (event.type) {
        case SDL_QUIT: request_quit(); break;
        case SDL_KEYDOWN: key_down(event); break;
        case SDL_TEXTINPUT: text_input(event); break;
        case SDL_KEYUP:
            if (watching_ && event.key.keysym.scancode == SDL_SCANCODE_TAB) set_fast_forward(false);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION: pad_event(event); break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_EXPOSED: exposed(); break;
                case SDL_WINDOWEVENT_SIZE_CHANGED: snap_->handle(event, MonotonicNs()); [[fallthrough]];
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_RESTORED: repaint_all(); break;
                case SDL_WINDOWEVENT_FOCUS_GAINED: had_focus_ = true; break;
                // A game the player has turned away from waits for them. A
                // window that never had the focus (no window manager to give
                // it) is not paused for lacking it.
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (had_focus_ && in_game_ && hold_ == Hold::kNone) start_hold(Hold::kFocus);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    if (in_game_ && hold_ == Hold::kNone) start_hold(Hold::kFocus);
                    break;
                default: break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: repaint_all(); break;
        default: break;
    }
}

void SdlHost::key_down(const SDL_Event& event) {
    const SDL_Keysym& key = event.key.keysym;
    // The window's own keys: the game never sees them.
    const HostKey own = HostKeyOf(key.scancode, key.mod);
    if (own == HostKey::kFullscreen) {
        if (!event.key.repeat) toggle_fullscreen();
        return;
    }
    if (own == HostKey::kColours) {
        if (!event.key.repeat) switch_colours();
        return;
    }
    if (hold_ == Hold::kOptions) {
        if (!event.key.repeat) options_key(key);
        return;
    }
    // As on the PC, the key that ends a pause is not the game's. Shift, Ctrl
    // and the like alone do not end it, nor does a held key repeating.
    if (hold_ != Hold::kNone) {
        if (!event.key.repeat && !IsModifierKey(key.scancode)) end_hold();
        return;
    }
    // A name being typed takes every key as text (sdl_host_text.cpp).
    if (text_entry_ != NameFor::kNone) {
        typed_key(event);
        return;
    }
    // P pauses too, for keyboards without a Pause key; the game never sees it.
    const bool p = key.sym == SDLK_p && (key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) == 0;
    if (own == HostKey::kPause || (p_pauses_ && p)) {
        if (in_game_ && !event.key.repeat) start_hold(Hold::kPauseKey);
        return;
    }
    if (watching_ && key.scancode == SDL_SCANCODE_TAB) {
        if (!event.key.repeat) set_fast_forward(true);
        return;
    }
    if (own == HostKey::kHelp) {
        if (!event.key.repeat) start_hold(Hold::kHelp);
        return;
    }
    if (own == HostKey::kOptions) {
        if (!event.key.repeat && !watching_) open_options();
        return;
    }
    // A second key of the player's gives its action's own key word.
    const std::uint16_t word = key_choices_.word_of(key.scancode).value_or(BiosKeyWord(key.scancode, key.sym, key.mod));
    if (word == 0) return;
    deliver_key(word);
}

// A key word from the keyboard or a pad, on its way to the game.
void SdlHost::deliver_key(std::uint16_t word) {
    if (trace_) trace_->line("key %lld %04x", static_cast<long long>(MonotonicNs()), word);
    keys_.post(word);
}

// Tab held while a recording is watched: eight times as fast.
void SdlHost::set_fast_forward(bool on) {
    if (fast_forward_.exchange(on) == on) return;
    update_title();
}

void SdlHost::switch_colours() {
    colours_ = colours_ == CubeColours::kOriginal ? CubeColours::kDistinct : CubeColours::kOriginal;
    if (window_memory_ != nullptr) window_memory_->set_colours(colours_);
    if (hold_ == Hold::kOptions) options_screen_->set_colours(colours_);
    repaint_all();
}

void SdlHost::pad_event(const SDL_Event& event) {
    if (pads_ != nullptr) act_on_pad(pads_->handle(event, MonotonicNs()));
}

void SdlHost::tick_pads() {
    if (pads_ == nullptr) return;
    if (pads_->read(MonotonicNs())) {
        SDL_Event event;
        while (!game_done_ && SDL_PollEvent(&event)) handle(event);
    }
    act_on_pad(pads_->controls().tick(MonotonicNs()));
}

std::optional<std::int64_t> SdlHost::pad_due_ns() const {
    if (pads_ == nullptr) return std::nullopt;
    const std::optional<std::int64_t> due = pads_->controls().next_due_ns();
    const std::optional<std::int64_t> read = pads_->next_read_ns(hold_ != Hold::kNone);
    if (due && read) return std::min(*due, *read);
    return due ? due : read;
}

// The pads as the keyboard: a press ends a pause and is not the game's
// (nor is anything else held then, until it is let go); Start pauses as the
// Pause key does; their keys go the way the keyboard's go.
void SdlHost::act_on_pad(const std::vector<PadAction>& actions) {
    if (hold_ == Hold::kOptions) return;  // the options are the keyboard's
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

}  // namespace cubefall
