// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/replay_check.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

#include "recording/game_recording.h"
#include "recording/replay.h"
#include "recording/scenario.h"

namespace cubefall::table {

namespace {

// A key time or an until line reads at most this, so a bound beyond it
// bounds nothing more.
constexpr std::uint64_t kLatestScriptTime = 1ull << 53;

std::string Hex(const unsigned char* bytes, unsigned size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

// The game's identity is the text FormatScenario writes for what decides
// the game and nothing else: "screen vga", "seed N", "record N" and a
// "key T hhhh" line per key in the recording's order, each ended by "\n".
// Comments, the version line, line endings, spacing and the names of keys
// ("esc" or "011b") do not change it.
std::string Identity(const Scenario& recording) {
    Scenario decisive;
    decisive.screen = recording.screen;
    decisive.seed = recording.seed;
    decisive.record = recording.record;
    decisive.keys = recording.keys;
    const std::string text = FormatScenario(decisive);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return Hex(digest, size);
}

std::string DescribeBytes(std::size_t bytes) {
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KB";
    return std::to_string(bytes) + " bytes";
}

std::string DescribeMs(std::uint64_t ms) {
    if (ms >= 3600'000 && ms % 3600'000 == 0) return std::to_string(ms / 3600'000) + " h";
    if (ms >= 60'000 && ms % 60'000 == 0) return std::to_string(ms / 60'000) + " min";
    if (ms >= 1000 && ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace

std::optional<std::string> RefuseSize(std::size_t bytes, const ReplayBounds& bounds) {
    if (bytes <= bounds.max_bytes) return std::nullopt;
    return "more than " + DescribeBytes(bounds.max_bytes);
}

Verdict CheckRecording(std::string_view text, const ReplayBounds& bounds) {
    Verdict verdict;
    if (auto too_big = RefuseSize(text.size(), bounds)) {
        verdict.refusal = *too_big;
        return verdict;
    }
    Scenario recording;
    std::string why;
    if (!ParseScenarioText(text, recording, why) || !IsWindowRecording(recording, why)) {
        verdict.refusal = why;
        return verdict;
    }
    if (recording.keys.size() > bounds.max_keys) {
        verdict.refusal = "more than " + std::to_string(bounds.max_keys) + " keys";
        return verdict;
    }
    const std::uint64_t longest = std::min(bounds.max_game_ms, kLatestScriptTime);
    for (const ScriptedKey& key : recording.keys)
        if (key.time_ms > longest) {
            verdict.refusal = "a key at " + std::to_string(key.time_ms) + " ms, later than the " + DescribeMs(longest) +
                              " a game may last here";
            return verdict;
        }

    CheckedGame game;
    game.seed = recording.seed;
    game.record = *recording.record;
    game.keys = recording.keys.size();
    game.identity = Identity(recording);

    // A game kept going past the bound by its keys is stopped there rather
    // than played out: the replay's clock is the bound, whatever it sends.
    recording.until = longest + 1;
    const ReplayResult result = Replay(recording);
    if (!result.stop) {
        verdict.refusal = "the game could not start";
        return verdict;
    }
    if (result.stop->state == "running") {
        verdict.refusal = "the game goes on beyond the " + DescribeMs(longest) + " a game may last here";
        return verdict;
    }
    if (std::string unfinished = UnfinishedReplay(result.ran_out_of_keys, result.keys_left); !unfinished.empty()) {
        verdict.refusal = std::move(unfinished);
        return verdict;
    }
    // A quit game counts with the score it had, as the game's record check
    // counts it.
    game.score = result.stop->score;
    game.level = result.stop->level;
    game.length_ms = result.stop->time_ms;
    game.ended = result.stop->state;
    verdict.game = std::move(game);
    return verdict;
}

}  // namespace cubefall::table
