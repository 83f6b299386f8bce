/*
 * Hands a recording's keys over in time order: the constructor sorts them once, then next_ only
 * moves forward as hand_due passes keys on, and next_ms peeks at the key it stands on.
 */
#include "hosts/sdl/replay_feed.h"

#include <algorithm>

namespace cubefall {

ReplayFeed::ReplayFeed(std::uint32_t seed, std::vector<ScriptedKey> keys) : seed_(seed), keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(),
                     [](const ScriptedKey& a, const ScriptedKey& b) { return a.time_ms < b.time_ms; });
}

void ReplayFeed::hand_due(KeyHandOver& hand_over, KeyBuffer& buffer) {
    // Keys overdue together go in one call, a key due exactly now included.
    while (next_ < keys_.size() && keys_[next_].time_ms <= hand_over.now_ms()) {
        hand_over.hand(buffer, keys_[next_].word);
        ++next_;
    }
}

std::optional<std::uint64_t> ReplayFeed::next_ms() const {
    if (next_ >= keys_.size()) return std::nullopt;
    return keys_[next_].time_ms;
}

}  // namespace cubefall
