// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the outside world provides to the game's services: a place to show the
// screen, the passing of time, keys and the speaker. The headless host runs on
// a virtual clock for tests and replays; the window host uses a real display.
// The game never sees a host: it calls the services, which call the host.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/platform/framebuffer.h"
#include "screen/platform/key_buffer.h"

namespace cubefall {

struct ScreenMode {
    int width;
    int height;
};

// Moments of a game that a host may want to watch, e.g. to paint a starting
// position or to take a snapshot for a report. The game announces them; the
// window host ignores them.
enum class GameEvent {
    FieldDrawn,  // the empty playfield is on the screen, no piece yet
    QuitKey,     // a quit key is being acted on, before the record check
    RunEnded,    // no new piece could enter: the game is over
};

class Host {
public:
    virtual ~Host() = default;

    // The 16-colour mode the adapter offers, or nothing (with the reason in
    // `why`) when no screen can be had.
    virtual std::optional<ScreenMode> detect_screen(std::string& why) = 0;
    // Graphics mode entered: `screen` may be shown from now until close_screen.
    virtual void open_screen(const Framebuffer& screen) = 0;
    virtual void close_screen() = 0;
    // Memory for the next screen, and the memory of a screen just closed. A
    // host that runs game after game in one process may keep it between
    // them rather than have each game fault fresh pages in; by default every
    // screen gets memory of its own.
    virtual std::vector<std::uint8_t> screen_memory() { return {}; }
    virtual void keep_screen_memory(std::vector<std::uint8_t> /*memory*/) {}

    // Lets `ms` milliseconds pass. The only place where time passes while playing.
    virtual void delay(unsigned ms) = 0;
    // Seconds of the wall (or virtual) clock.
    virtual std::uint32_t seconds() = 0;

    // Moves keys that have arrived into the buffer (a full buffer drops them).
    virtual void pump_keys(KeyBuffer& buffer) = 0;
    // Blocks until the buffer holds a key.
    virtual void wait_for_key(KeyBuffer& buffer) = 0;

    // Speaker: a continuous square tone of `hz`, or silence for 0.
    virtual void tone(unsigned hz) = 0;

    virtual void game_event(GameEvent) {}

    // Whether the player has asked to leave from outside the game (closed
    // the window, a signal) and the game has not yet taken that as its Esc.
    // A wait of the game's own on the real clock, such as the one for the
    // record's lock, gives up then. A host that cannot be left that way says
    // no.
    virtual bool quit_pending() { return false; }
};

}  // namespace cubefall
