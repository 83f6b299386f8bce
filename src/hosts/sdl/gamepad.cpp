// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/gamepad.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "hosts/sdl/key_map.h"

namespace cubefall {

namespace {

// The key words the pad's controls give: the PC keyboard's for the same moves.
constexpr std::uint16_t kLeftWord = PlainKeyWord(SDL_SCANCODE_LEFT);
constexpr std::uint16_t kRightWord = PlainKeyWord(SDL_SCANCODE_RIGHT);
constexpr std::uint16_t kUpWord = PlainKeyWord(SDL_SCANCODE_UP);        // turn
constexpr std::uint16_t kDownWord = PlainKeyWord(SDL_SCANCODE_DOWN);    // cycle the colours
constexpr std::uint16_t kSpaceWord = PlainKeyWord(SDL_SCANCODE_SPACE);  // drop; a new game between games
constexpr std::uint16_t kSoundOffWord = PlainKeyWord(SDL_SCANCODE_S);
constexpr std::uint16_t kEscWord = PlainKeyWord(SDL_SCANCODE_ESCAPE);  // quit

// One bit per input that can hold a control, so that the d-pad and the
// stick, or the d-pad's up and the west button, hold it together.
unsigned Bit(PadInput input) { return 1u << static_cast<unsigned>(input); }

// Buttons without a place in the game give nullopt, which handle() drops without touching the
// state.
std::optional<PadInput> InputOf(std::uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadInput::kDpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadInput::kDpadRight;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadInput::kDpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadInput::kDpadDown;
        case SDL_CONTROLLER_BUTTON_A: return PadInput::kSouth;
        case SDL_CONTROLLER_BUTTON_X: return PadInput::kWest;
        case SDL_CONTROLLER_BUTTON_BACK: return PadInput::kBack;
        case SDL_CONTROLLER_BUTTON_START: return PadInput::kStart;
        default: return std::nullopt;
    }
}

}  // namespace

// ---- PadControls ----

std::vector<PadAction> PadControls::input(int pad, PadInput input, bool down, std::int64_t now_ns) {
    std::vector<PadAction> out;
    Control control = kLeft;
    // Several inputs may lead to one control; the bit passed on to set() keeps them apart, so
    // letting go of the d-pad's up while west is held does not release the turn.
    switch (input) {
        case PadInput::kDpadLeft:
        case PadInput::kStickLeft: control = kLeft; break;
        case PadInput::kDpadRight:
        case PadInput::kStickRight: control = kRight; break;
        case PadInput::kDpadUp:
        case PadInput::kWest: control = kUp; break;
        case PadInput::kDpadDown: control = kDown; break;
        case PadInput::kSouth: control = kDrop; break;
        case PadInput::kBack: control = kBack; break;
        case PadInput::kStart: control = kStart; break;
    }
    set(pad, control, Bit(input), down, now_ns, out);
    return out;
}

std::vector<PadAction> PadControls::stick_x(int pad, int value, std::int64_t now_ns) {
    // A pad seen for the first time gets an entry of 0, the centre.
    int& side = stick_[pad];
    int now_side = side;
    // From the centre, or once the value has crossed to the other side, the higher threshold
    // applies; otherwise the side holds until the lower one. Pushed right, 10000 stays right and
    // 9000 is the centre; -5000 is the centre too, and -20000 is left at once.
    if (side == 0 || (side < 0) != (value < 0)) {
        now_side = value <= -kStickOn ? -1 : value >= kStickOn ? 1 : 0;
    } else if (std::abs(value) < kStickOff) {
        now_side = 0;
    }
    std::vector<PadAction> out;
    if (now_side == side) return out;
    // The old side is let go before the new one is pressed, so a jump from left to right in one
    // event gives a full release and press, and the repeat passes to the new direction.
    if (side != 0)
        set(pad, side < 0 ? kLeft : kRight, Bit(side < 0 ? PadInput::kStickLeft : PadInput::kStickRight), false, now_ns,
            out);
    side = now_side;
    if (side != 0)
        set(pad, side < 0 ? kLeft : kRight, Bit(side < 0 ? PadInput::kStickLeft : PadInput::kStickRight), true, now_ns,
            out);
    return out;
}

std::vector<PadAction> PadControls::removed(int pad, std::int64_t) {
    std::vector<PadAction> out;
    // Forgotten without a release through set(), since the loop below takes away whatever this pad
    // held, its stick included.
    stick_.erase(pad);
    for (int c = 0; c < kControls; ++c) {
        Held& h = held_[static_cast<std::size_t>(c)];
        // erase() returns 0 when this pad did not hold the control, and a control that another pad
        // still holds is not released.
        if (h.by_pad.erase(pad) != 0 && !h.down()) released(static_cast<Control>(c), true, out);
    }
    return out;
}

// Keeps who holds what, and calls pressed() or released() only when the control as a whole
// changes. With the d-pad's left held, pushing the stick left adds a bit but gives no second key.
void PadControls::set(int pad, Control control, unsigned source, bool down, std::int64_t now_ns,
                      std::vector<PadAction>& out) {
    Held& h = held_[control];
    const bool was_down = h.down();
    if (down) {
        h.by_pad[pad] |= source;
    } else if (const auto it = h.by_pad.find(pad); it != h.by_pad.end()) {
        it->second &= ~source;
        // An entry with no bits left must go, because down() only asks whether the map is empty.
        if (it->second == 0) h.by_pad.erase(it);
    }
    if (!was_down && h.down()) pressed(control, now_ns, out);
    if (was_down && !h.down()) released(control, false, out);
}

void PadControls::pressed(Control control, std::int64_t now_ns, std::vector<PadAction>& out) {
    // A new press starts unspoiled, whatever happened to the one before it.
    held_[control].spoiled = false;
    out.push_back({PadAction::kPress});
    switch (control) {
        case kLeft:
        case kRight:
            // As on the keyboard, the direction pressed last is the one that repeats.
            out.push_back({PadAction::kKey, control == kLeft ? kLeftWord : kRightWord});
            repeating_ = control;
            repeat_due_ns_ = now_ns + kFirstRepeatNs;
            break;
        case kUp: out.push_back({PadAction::kKey, kUpWord}); break;
        case kDown: out.push_back({PadAction::kKey, kDownWord}); break;
        case kDrop: out.push_back({PadAction::kKey, kSpaceWord}); break;
        case kBack:
        case kStart:
            // The two may sit on different pads. Both are spoiled at once, so letting them go in
            // either order gives neither sound off nor pause, and the second counts from the later
            // press.
            if (held_[kBack].down() && held_[kStart].down()) {
                held_[kBack].spoiled = held_[kStart].spoiled = true;
                chord_due_ns_ = now_ns + kQuitChordNs;
            }
            break;
        case kControls: break;
    }
}

void PadControls::released(Control control, bool silent, std::vector<PadAction>& out) {
    Held& h = held_[control];
    // When the repeating direction is let go the repeat ends, even if the opposite one is still
    // held: that one does not take over.
    if (repeating_ == control) repeating_.reset();
    if (control == kBack || control == kStart) {
        // Either button let go breaks the chord before its time is up.
        chord_due_ns_.reset();
        if (!silent && !h.spoiled) {
            if (control == kBack)
                out.push_back({PadAction::kKey, kSoundOffWord});
            else
                out.push_back({PadAction::kPause});
        }
    }
    h.spoiled = false;
}

std::vector<PadAction> PadControls::tick(std::int64_t now_ns) {
    std::vector<PadAction> out;
    // With a repeat due at 500 ms, a tick at 503 sets the next to 600; a tick as late as 900 sets
    // it to 950, and the missed ones are not made up. A spoiled direction keeps this timing but
    // gives no key.
    if (repeating_ && now_ns >= repeat_due_ns_) {
        if (!held_[*repeating_].spoiled)
            out.push_back({PadAction::kKey, *repeating_ == kLeft ? kLeftWord : kRightWord});
        // One repeat a tick: a main thread that was held up does not make
        // the piece jump.
        repeat_due_ns_ = std::max(repeat_due_ns_ + kRepeatNs, now_ns + kRepeatNs / 2);
    }
    if (chord_due_ns_ && now_ns >= *chord_due_ns_) {
        // Cleared so that the quit is given once; the buttons stay spoiled, and another chord
        // needs a new press.
        chord_due_ns_.reset();
        out.push_back({PadAction::kKey, kEscWord});
    }
    return out;
}

// The earlier of the two times. tick() accepts a time equal to the due one, so waking exactly then
// is enough.
std::optional<std::int64_t> PadControls::next_due_ns() const {
    std::optional<std::int64_t> due;
    if (repeating_) due = repeat_due_ns_;
    if (chord_due_ns_) due = due ? std::min(*due, *chord_due_ns_) : *chord_due_ns_;
    return due;
}

void PadControls::spoil_held() {
    // Controls that are up are left alone, and their next press works as usual. For Back and Start
    // the mark also silences the release, which is when they would act.
    for (Held& h : held_)
        if (h.down()) h.spoiled = true;
    chord_due_ns_.reset();
}

// ---- Gamepads ----

bool Gamepads::read(std::int64_t now_ns) {
    // Whatever came is taken, so that the window does not wake for it again;
    // SDL reads its own copy.
    bool arrived = devices_.take();
    bool lost = false;
    char block[4096];
    for (auto& [id, open] : open_) {
        ssize_t got = 0;
        while (open.node >= 0 && (got = ::read(open.node, block, sizeof block)) > 0) arrived = true;
        // A node that fails (its pad pulled out) would wake the window for
        // ever: it is let go, and SDL is read at once to find the pad gone.
        if (open.node >= 0 && got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) {
            ::close(open.node);
            open.node = -1;
            arrived = lost = true;
        }
    }
    if (lost) list_fds();
    if (!up_ || (!arrived && now_ns < next_read_ns_)) return false;
    SDL_GameControllerUpdate();
    next_read_ns_ = now_ns + (open_.empty() ? 1'000'000'000 : 8'000'000);
    return true;
}

std::optional<std::int64_t> Gamepads::next_read_ns(bool held) const {
    if (!up_) return std::nullopt;
    // Where the window does not wake for the devices coming, on time.
    if (!heard_ || devices_.fds().empty()) return next_read_ns_;
    if (open_.empty()) return std::nullopt;
    const bool all_nodes = std::all_of(open_.begin(), open_.end(), [](const auto& o) { return o.second.node >= 0; });
    if (held && all_nodes) return std::nullopt;
    return next_read_ns_;
}

Gamepads::Gamepads() {
    // South is south on every pad, whatever its label says.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    SDL_SetHint(SDL_HINT_AUTO_UPDATE_JOYSTICKS, "0");  // read() reads them
    list_fds();
}

void Gamepads::list_fds() {
    fds_ = devices_.fds();
    for (const auto& [id, open] : open_)
        if (open.node >= 0) fds_.push_back(open.node);
}

void Gamepads::close(const Open& open) {
    if (open.node >= 0) ::close(open.node);
    SDL_GameControllerClose(open.pad);
}

void Gamepads::start() {
    if (up_) return;
    up_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

Gamepads::~Gamepads() {
    for (const auto& [id, open] : open_) close(open);
    if (up_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

std::vector<PadAction> Gamepads::handle(const SDL_Event& event, std::int64_t now_ns) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
            if (pad == nullptr) break;
            const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            if (open_.count(id) != 0) {
                SDL_GameControllerClose(pad);  // opened twice counts once
                break;
            }
            // The event node SDL reads the pad from, opened a second time:
            // each opening gets every input, so reading this one takes
            // nothing from SDL's. (A pad SDL reads as a raw HID device is
            // read on time: some send their state hundreds of times a
            // second, changed or not.)
            const char* path = SDL_JoystickPath(SDL_GameControllerGetJoystick(pad));
            const int node = path != nullptr && std::strncmp(path, "/dev/input/event", 16) == 0
                                 ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                                 : -1;
            open_[id] = Open{pad, node};
            list_fds();
            next_read_ns_ = now_ns;  // from now on every few milliseconds
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const int id = event.cdevice.which;
            const auto it = open_.find(id);
            if (it == open_.end()) break;
            close(it->second);
            open_.erase(it);
            list_fds();
            return controls_.removed(id, now_ns);
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const std::optional<PadInput> input = InputOf(event.cbutton.button))
                return controls_.input(event.cbutton.which, *input, event.type == SDL_CONTROLLERBUTTONDOWN, now_ns);
            break;
        case SDL_CONTROLLERAXISMOTION:
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                return controls_.stick_x(event.caxis.which, event.caxis.value, now_ns);
            break;
        default: break;
    }
    return {};
}

}  // namespace cubefall
