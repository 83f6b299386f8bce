#pragma once
// A recording being watched in the window: its keys reach the game at the
// instants of the game's clock at which they were handed over when it was
// played, as the headless host hands a script's keys: by time, the keys of
// one time in the order they were recorded.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "hosts/headless/key_hand_over.h"
#include "screen/platform/key_buffer.h"

namespace cubefall {

class ReplayFeed {
public:
    ReplayFeed(std::uint32_t seed, std::vector<ScriptedKey> keys);

    // The seed the game's clock read when it was played.
    std::uint32_t seed() const { return seed_; }
    // Puts the keys whose time has come on `hand_over`'s clock in `buffer`
    // (a key the full buffer refuses is lost, as it was when played).
    void hand_due(KeyHandOver& hand_over, KeyBuffer& buffer);
    // The time of the next key, while there is one.
    std::optional<std::uint64_t> next_ms() const;
    // The keys the game has not taken yet.
    std::size_t left() const { return keys_.size() - next_; }

private:
    std::uint32_t seed_;
    std::vector<ScriptedKey> keys_;
    std::size_t next_ = 0;
};

}  // namespace cubefall
