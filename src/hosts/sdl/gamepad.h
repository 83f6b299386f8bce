// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Gamepads in the window: what each control does, and the pads' state as
// the game sees it, turned into the key words the keyboard would give.
//
// Every pad plugged in acts as one: a control counts as held while any pad
// holds it, by the d-pad or the left stick alike. Left and Right repeat as
// the PC keyboard's typematic does while held (the first repeat after half
// a second, then ten a second); the other controls give one key a press.
// Back and Start act when released, and only when pressed alone: held
// together for a second they quit, and a chord let go sooner does nothing.
//
// PadControls is the state machine alone, on a clock it is given, so that it
// can be driven without a pad; Gamepads opens the pads SDL finds and feeds
// their events to it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "hosts/sdl/device_watch.h"

struct _SDL_GameController;
union SDL_Event;

namespace cubefall {

// The controls the game uses, by where they sit on the pad (south is the
// bottom face button, whatever its label).
enum class PadInput {
    kDpadLeft,
    kDpadRight,
    kDpadUp,
    kDpadDown,
    kSouth,
    kWest,
    kBack,
    kStart,
    kStickLeft,
    kStickRight
};

// What a control does, as --help, the man page and the help screen list it.
struct PadHelp {
    const char* control;
    const char* action;
};
inline constexpr std::array<PadHelp, 7> kPadHelp = {{
    {"d-pad/left stick", "move the piece (held: repeats)"},
    {"d-pad up, X/west", "turn the piece"},
    {"d-pad down", "cycle the piece's colours"},
    {"A/south", "drop the piece; a new game after one"},
    {"Back", "sound off for the rest of the game"},
    {"Start", "pause until the next button"},
    {"Back+Start 1 s", "quit (a new record is still saved)"},
}};

// What the pads ask of the window.
struct PadAction {
    enum Kind {
        kPress,  // some control was pressed: ends a pause, and is then not the game's
        kKey,    // a key word for the game
        kPause,  // the player's pause, as the Pause key
    };
    Kind kind;
    std::uint16_t word = 0;
    bool operator==(const PadAction&) const = default;
};

class PadControls {
public:
    static constexpr std::int64_t kFirstRepeatNs = 500'000'000;
    static constexpr std::int64_t kRepeatNs = 100'000'000;
    static constexpr std::int64_t kQuitChordNs = 1'000'000'000;
    // The stick counts as pushed past 40% of full scale, and as let go only
    // below 30%, so that a stick resting near the edge does not flicker.
    static constexpr int kStickOn = 13107;
    static constexpr int kStickOff = 9830;

    // Pad `pad` pressed or let go of `input` at `now_ns`.
    std::vector<PadAction> input(int pad, PadInput input, bool down, std::int64_t now_ns);
    // The left stick's horizontal axis of `pad` (-32768 to 32767) moved.
    std::vector<PadAction> stick_x(int pad, int value, std::int64_t now_ns);
    // `pad` was unplugged: whatever it held is let go, and nothing is given
    // for it (a held direction stops repeating).
    std::vector<PadAction> removed(int pad, std::int64_t now_ns);
    // The repeats and the quit chord that are due by `now_ns`.
    std::vector<PadAction> tick(std::int64_t now_ns);
    // When tick() next has something to give, if ever.
    std::optional<std::int64_t> next_due_ns() const;
    // What is held now gives nothing more until it is let go (the press
    // that ended a pause).
    void spoil_held();

private:
    enum Control { kLeft, kRight, kUp, kDown, kDrop, kBack, kStart, kControls };
    struct Held {
        std::map<int, unsigned> by_pad;  // pad -> bits of the inputs holding it
        bool spoiled = false;
        bool down() const { return !by_pad.empty(); }
    };
    void set(int pad, Control control, unsigned source, bool down, std::int64_t now_ns, std::vector<PadAction>& out);
    void pressed(Control control, std::int64_t now_ns, std::vector<PadAction>& out);
    void released(Control control, bool silent, std::vector<PadAction>& out);

    std::array<Held, kControls> held_{};
    std::map<int, int> stick_;  // pad -> -1, 0 or 1
    std::optional<Control> repeating_;
    std::int64_t repeat_due_ns_ = 0;
    std::optional<std::int64_t> chord_due_ns_;
};

// The pads SDL's game controller interface finds (with its own database of
// pad layouts), opened as they are plugged in. They are read when the window
// asks (read()), not by SDL's own event wait, which would wake a thousand
// times a second while any pad is plugged in (5% of a core with the game
// paused): every 8 ms while a pad is there, well within a frame. With no pad
// there, they are read when a device comes or goes (fds(), which the window
// waits on), or, where that cannot be heard, once a second. While the game
// is held, pads that are device nodes of their own are read only when their
// node has something (SDL's made-up pads have none: they are read on time).
class Gamepads {
public:
    // SDL's hints for the pads, on the main thread after the window and
    // before anything else of SDL's starts on another thread.
    Gamepads();
    ~Gamepads();
    Gamepads(const Gamepads&) = delete;
    Gamepads& operator=(const Gamepads&) = delete;

    // What tells of a pad plugged in or pulled out, or of a pad's input,
    // and whether the window wakes for them (if not, the pads are looked for
    // on time).
    const std::vector<int>& fds() const { return fds_; }
    void heard(bool heard) { heard_ = heard; }

    // SDL's game controller subsystem, on the main thread; once. Its set-up
    // takes milliseconds, which the window's first picture need not wait
    // for. The pads already plugged in come as SDL_CONTROLLERDEVICEADDED
    // events. Without it there are simply no pads.
    void start();

    // The actions for a controller event; other events give none.
    std::vector<PadAction> handle(const SDL_Event& event, std::int64_t now_ns);
    // Reads the pads (their events join SDL's queue), if it is time to or a
    // device came or went; true if it did.
    bool read(std::int64_t now_ns);
    // When read() is next due, if it is before something comes on fds();
    // `held`: the game is held, and a pad is wanted only to go on.
    std::optional<std::int64_t> next_read_ns(bool held) const;
    PadControls& controls() { return controls_; }
    std::size_t connected() const { return open_.size(); }

private:
    struct Open {
        _SDL_GameController* pad;
        int node;  // the pad's device node, read only to wake for its input; -1 if none
    };
    void close(const Open& open);
    void list_fds();

    bool up_ = false;
    bool heard_ = false;
    std::int64_t next_read_ns_ = 0;
    DeviceWatch devices_;
    std::map<int, Open> open_;  // by joystick instance
    std::vector<int> fds_;      // the devices' and the pads' nodes
    PadControls controls_;
};

}  // namespace cubefall
