// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How keys that come from outside the game (a window's key presses, a
// recording being watched) enter its keyboard buffer, so that a replay of the
// keys on the headless host puts each one there at the same moment.
//
// The headless host's rule: a key enters the buffer at the first keyboard
// read at or after its time; a blocking read that finds the buffer empty
// takes the next scripted key, and the clock moves on to that key's time.
// The game's clock is the sum of the pauses it asked for. So a key handed
// over at the first read of a game-clock instant, and written down with
// that instant, enters at the same read in the replay: every read before it
// was at an earlier instant, and the replay has nothing for those. A key
// that comes in after the first read of an instant waits for the first read
// of the next one; handing it over at a later read of the same instant would
// put it where the replay cannot. A blocking read that found nothing ends
// when keys come; the clock moves on by the time it waited (at least a
// millisecond, so that the keys lie past every read already made at the
// instant) and the keys are written down with that time, which is exactly
// where the replay's blocking read moves its clock to and takes them.
//
// Only keys that entered the buffer are written down: one lost to a full
// buffer is lost in the replay as well, since the buffer holds the same keys.
#include <cstdint>
#include <optional>
#include <vector>

#include "headless/headless_host.h"
#include "screen/platform/key_buffer.h"

namespace cubefall {

class KeyHandOver {
public:
    // The game's clock: the milliseconds its pauses asked for, and the time
    // its blocking reads waited.
    std::uint64_t now_ms() const { return now_ms_; }
    // The game paused `ms` milliseconds.
    void pass(unsigned ms) { now_ms_ += ms; }

    // A keyboard read that does not block: true when it is the first at its
    // instant, the only one at which keys may be handed over.
    bool first_read();
    // A blocking read found the buffer empty and waited `waited_ms` for keys
    // to come: the clock moves on, and the keys that came are handed over at
    // this new instant (first_read() is false for the rest of it).
    void waited(std::uint64_t waited_ms);

    // Puts `word` in `buffer` now, at a read that may take keys; false
    // (and nothing written down) when the buffer is full.
    bool hand(KeyBuffer& buffer, std::uint16_t word);

    // Every key that entered the buffer, with the instant it entered.
    const std::vector<ScriptedKey>& handed() const { return handed_; }

private:
    std::uint64_t now_ms_ = 0;
    std::optional<std::uint64_t> last_read_ms_;
    std::vector<ScriptedKey> handed_;
};

// How long a watched recording really waits, in nanoseconds, for a blocking
// read that waits `wait_ms` of the game's clock: as long, up to the most a
// signed 64-bit count of nanoseconds holds (some 292 years). A recording
// may put its next key as late as the script reader takes (2^53 ms), which
// the count would overflow; the game's clock still moves on by all of
// `wait_ms`, so the watched game stays the recorded one, and the watcher
// leaves such a wait with Esc.
std::int64_t RealWaitNs(std::uint64_t wait_ms);

// A recording's keys, handed to a game being watched by the headless host's
// rule, so that the watched game is the recorded one.
class RecordedKeys {
public:
    RecordedKeys() = default;
    // In any order: sorted by time, keys of one time keeping theirs.
    explicit RecordedKeys(std::vector<ScriptedKey> keys);

    // At a read that may take keys: those whose time has come.
    void hand_due(KeyHandOver& hand_over, KeyBuffer& buffer);
    // For a blocking read: how long from `now_ms` to the next key's time;
    // nothing once every key has been taken (the game waits for a key the
    // recording does not have: ran_out()).
    std::optional<std::uint64_t> wait_ms(std::uint64_t now_ms);
    bool ran_out() const { return ran_out_; }
    // The keys the game never took.
    std::size_t left() const { return keys_.size() - next_; }

private:
    std::vector<ScriptedKey> keys_;
    std::size_t next_ = 0;
    bool ran_out_ = false;
};

}  // namespace cubefall
