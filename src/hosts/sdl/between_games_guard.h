// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The screen between games, kept from keys that were not meant for it. A
// player drumming Space through the end of a game would otherwise start the
// next one before seeing the score: keys pressed before the screen came up,
// and in its first second, are not taken as its choice, and a key that is
// no choice does nothing.
#include <cstdint>

namespace cubefall {

enum class BetweenGamesChoice { kNone, kNewGame, kDailyGame, kLeave, kBestGames, kOptions, kSendToTable };

// What a key word chooses on the screen between games: Enter or Space a new
// game; D today's game; Esc, Q or X (the game's own quit keys) leaving; L
// the list of the best games; O or F3 the options; T sending the game to
// the table (which the screen only takes with a table set). A character typed as text (a name's,
// handed over late) is no key, and chooses nothing.
BetweenGamesChoice ChoiceOf(std::uint16_t word);

class BetweenGamesGuard {
public:
    static constexpr std::int64_t kGuardNs = 1'000'000'000;

    // The screen was put up at `shown_ns` on the monotonic clock.
    explicit BetweenGamesGuard(std::int64_t shown_ns) : open_ns_(shown_ns + kGuardNs) {}

    // When keys start to count.
    std::int64_t open_ns() const { return open_ns_; }
    // What a key that came at `now_ns` chooses.
    BetweenGamesChoice choice(std::uint16_t word, std::int64_t now_ns) const {
        return now_ns < open_ns_ ? BetweenGamesChoice::kNone : ChoiceOf(word);
    }

private:
    std::int64_t open_ns_;
};

}  // namespace cubefall
