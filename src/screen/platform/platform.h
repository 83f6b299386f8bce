// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The state behind the screen, keyboard, speaker and clock services: one
// object per running program, made the active one for the length of a run.
// The services are free functions (that is how the game calls them), so they
// reach this state through the one active Platform; nothing else is global.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/platform/framebuffer.h"
#include "screen/platform/host.h"
#include "screen/platform/key_buffer.h"

namespace cubefall {

struct GraphicsState {
    int draw_colour = 15;
    int fill_colour = 15;
    int text_size = 1;
    int justify_h = 0;  // 0 left, 1 centre, 2 right
    int justify_v = 2;  // 0 bottom, 1 centre, 2 top
    int result = 0;     // of the last initgraph
    std::string error;  // why graphics mode could not be entered
};

// What the last record check found, for a host that tells the player after
// the game (the game itself says nothing when a record cannot be saved).
struct RecordCheck {
    bool done = false;
    std::uint16_t previous = 0;  // the record the check read (the score, after a quit in its lock wait)
    std::uint16_t score = 0;     // the score it compared with it
    bool beaten = false;         // the score replaced the record...
    std::string save_error;      // ...or, when not empty, failed to
};

class Platform {
public:
    explicit Platform(Host& to) : host(to) {}
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    Host& host;
    std::optional<Framebuffer> screen;  // present while in graphics mode
    GraphicsState graphics;
    KeyBuffer keys;
    std::uint32_t random_state = 1;
    // The folder the record file lives in; empty for the current folder.
    std::string record_folder;
    // The record file itself, when the program was told which one to keep
    // (cubefall-sim's --record-file); it then wins over record_folder.
    std::string record_file;
    RecordCheck record_check;
    // A replay's record: when set, the record check compares with it and
    // neither reads nor writes any record file, so that watching a game
    // again never touches the player's own record.
    std::optional<std::uint16_t> record_override;
    // Lines for stderr that must wait until graphics mode is left.
    std::vector<std::string> deferred_messages;

    void flush_deferred_messages();
};

// Makes a Platform the active one for its lifetime.
class ActivePlatform {
public:
    explicit ActivePlatform(Platform& p);
    ~ActivePlatform();
    ActivePlatform(const ActivePlatform&) = delete;
    ActivePlatform& operator=(const ActivePlatform&) = delete;

private:
    Platform* previous_;
};

namespace detail {
extern Platform* active_platform;
[[noreturn]] void NoActivePlatform();
}  // namespace detail

// The active Platform; a program error (std::logic_error) if there is none.
// Inline: every service call of the game goes through it, tens of millions
// of times a second on the headless host.
inline Platform& platform() {
    if (detail::active_platform == nullptr) detail::NoActivePlatform();
    return *detail::active_platform;
}

}  // namespace cubefall
