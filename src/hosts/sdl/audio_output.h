// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The sound card, opened on a thread of its own so that the window never
// waits for it: opening a device takes a tenth of a second on a quiet
// machine, seconds on a loaded one, and a sound server that does not answer
// can keep it for many seconds. The game starts silent meanwhile and gains
// its sound once the device plays; a switch of the speaker before that is
// not heard, and neither is a tone already sounding when the device starts
// (the stream starts silent: the next switch is the first one played).
#include <memory>
#include <thread>

#include "hosts/sdl/speaker.h"
#include "hosts/sdl/trace.h"

namespace cubefall {

class AudioOutput {
public:
    // When the opening starts: at once, or at start() (a window opens the
    // card once its first picture is shown, which then shares nothing of
    // SDL's set-up with the opening thread).
    enum class Start { kNow, kLater };

    // Opens the default device on a thread of its own; once it plays, it
    // plays `speaker`. SDL's video must be up already (on the main thread)
    // and no SDL hints may change, nor SDL subsystems start, while the device
    // opens. `trace`, if any, gets an `audio` line when the open ends.
    AudioOutput(Speaker& speaker, Trace* trace, Start start = Start::kNow);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The thread that made it, with Start::kLater: starts opening; once only.
    // A hold that came before is kept to.
    void start();

    // Any thread: whether the speaker is heard now, or once the device has
    // opened again after a hold.
    bool playing() const;

    // Any thread: closes the device while the game is held (paused, the
    // help, the window hidden) and opens it again on a thread of its own at
    // the hold's end, so that a held game asks nothing of the sound card and
    // its end never waits for it; a device that opens meanwhile is closed.
    void set_held(bool held);

    // The main thread: closes the device. An open still running is waited
    // for up to half a second; after that it is left to itself (the quit
    // goes on at once) and the result is false: SDL must then not be shut
    // down, since the open is still inside it; the process's end takes it.
    bool close();

private:
    struct Opening;  // what the opening thread shares with this object
    static void open(const std::shared_ptr<Opening>& opening);
    static void reopen(const std::shared_ptr<Opening>& opening);

    std::shared_ptr<Opening> opening_;
    std::thread opener_;
    bool closed_ = false;
    bool sdl_free_ = true;  // what close() said
};

}  // namespace cubefall
