// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/worker_protocol.h"

#include <charconv>
#include <vector>

namespace cubefall::table::worker {

namespace {

// Shifting, rather than copying memory, puts the least significant byte first whatever the
// machine's own byte order: 258 goes out as 2, 1 and six zeros.
void Put(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The inverse of Put: it starts from the last byte, the most significant. The bytes must be
// unsigned, or one of 0x80 and above could be sign-extended and overwrite the higher bits.
std::uint64_t Get(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
    return v;
}

// The words are views into `line`, so they last only as long as its bytes do. Two spaces in a row
// give an empty word, which still takes a place in the count.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t space = line.find(' ');
        words.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return words;
}

// The whole word has to be the number: "12x" stops short of the end and fails, and a value too
// large for T is an error instead of wrapping round.
template <typename T>
bool Read(std::string_view word, T& out) {
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size() && !word.empty();
}

}  // namespace

std::string EncodeRequest(std::string_view recording, const ReplayBounds& bounds) {
    std::string out;
    out.reserve(kRequestHeaderBytes + recording.size());
    // RequestLength reads these four back by position, at bytes 0, 8, 16 and 24, so both must
    // change together.
    Put(out, recording.size());
    Put(out, bounds.max_bytes);
    Put(out, bounds.max_keys);
    Put(out, bounds.max_game_ms);
    out += recording;
    return out;
}

std::optional<std::uint64_t> RequestLength(const unsigned char (&header)[kRequestHeaderBytes], ReplayBounds& bounds) {
    const std::uint64_t length = Get(header);
    if (length > kMaxRequestBytes) return std::nullopt;
    // Clamped while still 64 bits wide, so the cast cannot drop high bits where size_t is
    // narrower.
    bounds.max_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(Get(header + 8), kMaxRequestBytes));
    bounds.max_keys = static_cast<std::size_t>(std::min<std::uint64_t>(Get(header + 16), kMaxRequestBytes));
    bounds.max_game_ms = Get(header + 24);
    return length;
}

std::string EncodeAnswer(const Verdict& verdict) {
    std::string body;
    if (verdict.game) {
        const CheckedGame& g = *verdict.game;
        // DecodeAnswer splits this at spaces and wants nine words, so neither `ended` nor
        // `identity` may hold a space.
        body = "game " + std::to_string(g.score) + ' ' + std::to_string(g.level) + ' ' + std::to_string(g.length_ms) +
               ' ' + g.ended + ' ' + std::to_string(g.seed) + ' ' + std::to_string(g.record) + ' ' +
               std::to_string(g.keys) + ' ' + g.identity;
    } else {
        body = "refused " + verdict.refusal;
        // One line: the refusals quote through Printable, but an answer
        // must frame whatever it holds.
        for (char& c : body)
            if (c == '\n' || c == '\r') c = ' ';
        // The limit covers the "refused " prefix too, as AnswerLength measures the whole body.
        if (body.size() > kMaxAnswerBytes) body.resize(kMaxAnswerBytes);
    }
    std::string out;
    Put(out, body.size());
    return out + body;
}

std::optional<std::uint64_t> AnswerLength(const unsigned char (&header)[kAnswerHeaderBytes]) {
    const std::uint64_t length = Get(header);
    if (length > kMaxAnswerBytes) return std::nullopt;
    return length;
}

std::optional<Verdict> DecodeAnswer(std::string_view body) {
    Verdict v;
    // The reason is taken whole, since it may hold spaces itself.
    if (body.starts_with("refused ")) {
        v.refusal = std::string(body.substr(8));
        if (v.refusal.empty() || v.refusal.find('\n') != std::string::npos) return std::nullopt;
        return v;
    }
    const std::vector<std::string_view> w = Words(body);
    if (w.size() != 9 || w[0] != "game") return std::nullopt;
    CheckedGame g;
    if (!Read(w[1], g.score) || !Read(w[2], g.level) || !Read(w[3], g.length_ms) || !Read(w[5], g.seed) ||
        !Read(w[6], g.record) || !Read(w[7], g.keys))
        return std::nullopt;
    if (w[4] != "over" && w[4] != "quit") return std::nullopt;
    g.ended = std::string(w[4]);
    if (w[8].size() != 64 || w[8].find_first_not_of("0123456789abcdef") != std::string_view::npos) return std::nullopt;
    g.identity = std::string(w[8]);
    v.game = std::move(g);
    return v;
}

}  // namespace cubefall::table::worker
