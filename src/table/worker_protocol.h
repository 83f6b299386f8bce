// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the server and a replay worker say to each other over the worker's
// stdin and stdout, one request and one answer at a time:
//   request: four little-endian 64-bit numbers (the recording's length,
//            max_bytes, max_keys, max_game_ms), then the recording's bytes;
//   answer:  one little-endian 64-bit length, then the verdict as one line,
//            "game SCORE LEVEL LENGTH_MS ENDED SEED RECORD KEYS IDENTITY" or
//            "refused WHY".
// The bounds travel with each request, so a worker needs no options of its
// own, and either side refuses a frame longer than it can be.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/replay_check.h"

namespace cubefall::table::worker {

inline constexpr std::size_t kRequestHeaderBytes = 32;
inline constexpr std::size_t kAnswerHeaderBytes = 8;
// Far beyond any bound a server sets; a length beyond it is not a frame.
inline constexpr std::uint64_t kMaxRequestBytes = 64u << 20;
// A refusal quotes at most one line of a recording.
inline constexpr std::uint64_t kMaxAnswerBytes = 1u << 20;

std::string EncodeRequest(std::string_view recording, const ReplayBounds& bounds);
// From the request's header: its length, or nothing when it cannot be one.
std::optional<std::uint64_t> RequestLength(const unsigned char (&header)[kRequestHeaderBytes], ReplayBounds& bounds);

std::string EncodeAnswer(const Verdict& verdict);
std::optional<std::uint64_t> AnswerLength(const unsigned char (&header)[kAnswerHeaderBytes]);
// The verdict an answer's body says; nothing for one that says none.
std::optional<Verdict> DecodeAnswer(std::string_view body);

}  // namespace cubefall::table::worker
