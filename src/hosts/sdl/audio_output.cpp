// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/audio_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "hosts/sdl/deadline_sleep.h"

namespace cubefall {

namespace {

constexpr int kAudioRate = 48000;
// Blocks of 43 ms: each block wakes the audio thread, which on a virtual
// machine costs more than the block's samples do (10 ms blocks took 0.8 % of
// a core, these 0.2 %). See the speaker's options in sdl_host.h for the
// latency they need.
constexpr int kAudioBufferSamples = 2048;

// How long a quit waits for a device that is still opening: far more than an
// open takes on a quiet machine, far less than a sound server that does not
// answer keeps it.
constexpr auto kCloseWait = std::chrono::milliseconds(500);

// Sound libraries print their own complaints when there is no sound card;
// the game plays silently then. While the device opens, the process's stderr
// goes into a pipe instead, and what the program itself said meanwhile (its
// lines all begin with its name, e.g. a record that could not be saved when
// the game ends at once) is passed on afterwards; the libraries' lines are
// dropped. A pipe that fills up loses what comes after, never blocks.
class StderrSieve {
public:
    void start() {
        std::fflush(stderr);
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ < 0 || ::dup2(ends[1], 2) < 0) {
            if (saved_ >= 0) ::close(saved_);
            saved_ = -1;
            ::close(ends[0]);
            ::close(ends[1]);
            return;
        }
        ::close(ends[1]);
        read_ = ends[0];
    }

    // Puts stderr back and passes the program's own lines on; once only.
    void finish() {
        if (read_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        std::string text;
        char block[4096];
        ssize_t n = 0;
        while ((n = ::read(read_, block, sizeof block)) > 0) text.append(block, static_cast<std::size_t>(n));
        ::close(read_);
        read_ = saved_ = -1;
        std::string ours;
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            if (text.compare(at, 8, "cubefall") == 0) ours.append(text, at, end - at);
            at = end;
        }
        for (std::size_t done = 0; done < ours.size();) {
            const ssize_t w = ::write(2, ours.data() + done, ours.size() - done);
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
        }
    }

private:
    int saved_ = -1;
    int read_ = -1;
};

void RenderSpeaker(void* speaker, std::uint8_t* stream, int bytes) {
    static_cast<Speaker*>(speaker)->render(reinterpret_cast<std::int16_t*>(stream), bytes / 2, MonotonicNs());
}

// Opens the default device for `speaker`, paused as SDL opens every device;
// 0 without one.
SDL_AudioDeviceID OpenDevice(Speaker* speaker) {
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kAudioBufferSamples;
    want.callback = RenderSpeaker;
    want.userdata = speaker;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts for the device, and the stream is
    // always 16-bit mono at 48 kHz as far as the speaker is concerned.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

}  // namespace

struct AudioOutput::Opening {
    Speaker* speaker;
    Trace* trace;
    std::atomic<bool> playing{false};

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;      // the open has ended, one way or the other
    bool abandoned = false;     // the quit did not wait for it
    bool subsystem_up = false;  // SDL's audio, to be shut down by close()
    bool held = false;          // the game is held: the device is closed
    bool reopening = false;     // a thread opens the device again after a hold
    bool closing = false;       // close() has begun: no more opens
    SDL_AudioDeviceID device = 0;
    StderrSieve sieve;
};

AudioOutput::AudioOutput(Speaker& speaker, Trace* trace, Start start) : opening_(std::make_shared<Opening>()) {
    opening_->speaker = &speaker;
    opening_->trace = trace;
    // Not started: a close has no open to wait for.
    opening_->finished = true;
    if (start == Start::kNow) this->start();
}

void AudioOutput::start() {
    const std::shared_ptr<Opening>& o = opening_;
    {
        std::lock_guard<std::mutex> lock(o->mutex);
        if (opener_.joinable() || o->closing) return;
        o->finished = false;
    }
    o->sieve.start();
    // The thread keeps what it shares, so that an open left to itself at a
    // quit never touches this object again.
    opener_ = std::thread([opening = o] { open(opening); });
}

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::playing() const { return opening_->playing.load(std::memory_order_acquire); }

void AudioOutput::open(const std::shared_ptr<Opening>& o) {
    const std::int64_t start = MonotonicNs();
    const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    const SDL_AudioDeviceID device = up ? OpenDevice(o->speaker) : 0;
    std::lock_guard<std::mutex> lock(o->mutex);
    o->finished = true;
    o->done.notify_all();
    // Left to itself: the device stays paused, so the speaker (gone with the
    // host by now) is never asked for samples, and SDL stays as it is for
    // the process's end.
    if (o->abandoned) return;
    o->sieve.finish();
    if (up && device == 0) {
        // Without a sound card the game plays silently: nothing to report.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    } else if (up) {
        o->subsystem_up = true;
        o->playing.store(true, std::memory_order_release);
        if (o->held)
            SDL_CloseAudioDevice(device);  // opened again when the hold ends
        else {
            o->device = device;
            SDL_PauseAudioDevice(device, 0);
        }
    }
    if (o->trace != nullptr) {
        const char* driver = device != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
        o->trace->line("audio %lld %lld %s", static_cast<long long>(start), static_cast<long long>(MonotonicNs()),
                       driver != nullptr ? driver : "none");
    }
}

// The device of the first open stays: only a thread of its own opens it
// again, since an open may take seconds and the game goes on at once.
void AudioOutput::reopen(const std::shared_ptr<Opening>& o) {
    const SDL_AudioDeviceID device = OpenDevice(o->speaker);
    std::lock_guard<std::mutex> lock(o->mutex);
    o->reopening = false;
    o->finished = true;
    o->done.notify_all();
    if (o->abandoned) return;  // paused, as SDL opens it: never asks for samples
    if (device == 0) {
        // The sound card went away meanwhile: the game plays silently on.
        o->playing.store(false, std::memory_order_release);
    } else if (o->held) {
        SDL_CloseAudioDevice(device);  // held again while it opened
    } else {
        o->device = device;
        SDL_PauseAudioDevice(device, 0);
    }
}

void AudioOutput::set_held(bool held) {
    const std::shared_ptr<Opening>& o = opening_;
    std::lock_guard<std::mutex> lock(o->mutex);
    if (o->held == held || o->closing) return;
    o->held = held;
    // SDL 2's paused device still wakes its thread for every block of
    // silence; a closed one asks nothing.
    if (held && o->device != 0) {
        SDL_CloseAudioDevice(o->device);
        o->device = 0;
    } else if (!held && o->subsystem_up && o->device == 0 && !o->reopening &&
               o->playing.load(std::memory_order_acquire)) {
        o->reopening = true;
        o->finished = false;
        std::thread([o] { reopen(o); }).detach();
    }
}

bool AudioOutput::close() {
    if (closed_) return sdl_free_;
    closed_ = true;
    Opening& o = *opening_;
    std::unique_lock<std::mutex> lock(o.mutex);
    o.closing = true;
    if (!o.done.wait_for(lock, kCloseWait, [&o] { return o.finished; })) {
        o.abandoned = true;
        o.sieve.finish();  // the program's last words must not go into the pipe
        lock.unlock();
        opener_.detach();
        sdl_free_ = false;
        return false;
    }
    lock.unlock();
    if (opener_.joinable()) opener_.join();
    o.playing.store(false, std::memory_order_release);
    lock.lock();  // the game's thread may stop or start the device meanwhile
    if (o.device != 0) SDL_CloseAudioDevice(o.device);
    if (o.subsystem_up) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    o.device = 0;
    o.subsystem_up = false;
    return true;
}

}  // namespace cubefall
