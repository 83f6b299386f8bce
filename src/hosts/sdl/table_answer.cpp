// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/table_answer.h"

#include <charconv>
#include <optional>

#include "screen/platform/printable.h"

namespace cubefall {

namespace {

// A reason longer than this is no table's one line; the screen has room for
// two lines of it.
constexpr std::size_t kReasonMaxChars = 150;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The whole number after "key": in a flat JSON object, if there is one.
std::optional<long long> NumberField(std::string_view body, std::string_view key) {
    // The quotes are part of what is searched for, so that a key "rank" is not found inside
    // "rank_day".
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t at = body.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    at += quoted.size();
    while (at < body.size() && (body[at] == ' ' || body[at] == ':')) ++at;
    long long value = 0;
    const auto [end, error] = std::from_chars(body.data() + at, body.data() + body.size(), value);
    // None for a value that is no number (a quoted one, null), for one too large for long long,
    // and for 0 or less, since ranks count from 1. What follows the digits, such as a comma, only
    // ends them.
    if (error != std::errc() || end == body.data() + at || value < 1) return std::nullopt;
    return value;
}

// The JSON string after "key": with its escapes undone; a \u escape
// beyond ASCII becomes '?', which is all the screen's font could show.
std::optional<std::string> StringField(std::string_view body, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    std::size_t at = body.find(quoted);
    if (at == std::string_view::npos) return std::nullopt;
    at += quoted.size();
    while (at < body.size() && (body[at] == ' ' || body[at] == ':')) ++at;
    // A value that is not a string, such as null or a number, counts as no reason.
    if (at >= body.size() || body[at] != '"') return std::nullopt;
    std::string out;
    for (++at; at < body.size(); ++at) {
        const char c = body[at];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the escaped character, so that \" is taken into the text and does not end it.
        if (++at >= body.size()) return std::nullopt;
        switch (body[at]) {
            // Line breaks and tabs turn into spaces, since the reason is shown as one line.
            case 'n':
            case 'r':
            case 't': out += ' '; break;
            case 'u': {
                unsigned code = 0;
                // With the 'u' at index 10 the digits are at 11 to 14, so the body must have at
                // least 15 characters before they are read.
                if (at + 4 >= body.size()) return std::nullopt;
                const auto [end, error] = std::from_chars(body.data() + at + 1, body.data() + at + 5, code, 16);
                // All four must be hex digits: "00g1" stops the parse early and drops the whole
                // string.
                if (error != std::errc() || end != body.data() + at + 5) return std::nullopt;
                out += code >= 0x20 && code < 0x7F ? static_cast<char>(code) : '?';
                // Leaves the index on the last digit; the loop's own step moves past it.
                at += 4;
                break;
            }
            default: out += body[at];
        }
    }
    return std::nullopt;  // cut short
}

}  // namespace

// Checks run from the cheapest to the most detailed and stop at the first refusal. `kept` is
// written only on success and `why` only on refusal, so the caller's other string stays as it was.
bool CheckTableAddress(std::string_view address, std::string& kept, std::string& why) {
    if (address.size() > kTableAddressMaxChars) {
        why = "a table's address is at most " + std::to_string(kTableAddressMaxChars) + " characters";
        return false;
    }
    // Holds whether char is signed or not: a byte above 0x7F is either negative, thus below the
    // space, or larger than '~'.
    for (const char c : address)
        if (c <= ' ' || c > '~') {
            why = "a table's address holds no spaces, controls or characters beyond ASCII";
            return false;
        }
    std::size_t scheme = 0;
    if (StartsWithNoCase(address, "http://"))
        scheme = 7;
    else if (StartsWithNoCase(address, "https://"))
        scheme = 8;
    else {
        why = "a table's address starts with http:// or https://";
        return false;
    }
    // SendAddress appends a path and a query of its own, which would end up inside an earlier
    // query or fragment.
    if (address.find_first_of("?#") != std::string_view::npos) {
        why = "a table's address has no query or fragment (? or #)";
        return false;
    }
    std::string_view rest = address.substr(scheme);
    // Without a '/' find gives npos and the authority is all of the rest. An '@' later in the path
    // is therefore no user name.
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string_view::npos) {
        why = "a table's address holds no user name or password";
        return false;
    }
    // The host, and the port after its last ':' (outside an IPv6 [...]).
    std::string_view host = authority;
    // In "[::1]" the last ':' lies before the bracket, so there is no port; in "[::1]:8080" it
    // lies after it and the port is 8080.
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The parse must reach the end of the text, which refuses "80x"; "0", "65536" and the
        // empty port of "host:" are refused too.
        if (port.empty() || error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            why = "a table's port is a number from 1 to 65535";
            return false;
        }
    }
    if (host.empty() || host == "[]") {
        why = "a table's address names its host";
        return false;
    }
    while (address.size() > scheme && address.back() == '/') address.remove_suffix(1);
    kept = std::string(address);
    return true;
}

std::string SendAddress(std::string_view address, std::string_view encoded_name) {
    // The address ends without a slash, so the path's own is the only one between them.
    return std::string(address) + "/api/games?name=" + std::string(encoded_name);
}

TableAnswer ReadTableAnswer(long status, std::string_view body) {
    TableAnswer answer;
    if (status == 200 || status == 201) {
        const std::optional<long long> all_time = NumberField(body, "rank_all_time");
        if (!all_time) {
            // `taken` stays false here, although the status said the game was accepted.
            answer.line = "the table took the game but its answer had no rank";
            return answer;
        }
        answer.taken = true;
        const std::optional<long long> day = NumberField(body, "rank_day");
        answer.line = "sent: ";
        if (day) answer.line += "rank " + std::to_string(*day) + " today, ";
        // Ranks 3 and 41 give "sent: rank 3 today, 41 of all time"; without a day's rank it is
        // "sent: rank 41 of all time".
        answer.line += (day ? "" : "rank ") + std::to_string(*all_time) + " of all time";
        return answer;
    }
    std::optional<std::string> reason = StringField(body, "error");
    // Covers answers that are not the table's JSON, such as a proxy's error page.
    if (!reason || reason->empty()) {
        answer.line = "the table answered HTTP " + std::to_string(status);
        return answer;
    }
    // A reason of 200 characters keeps its first 147 and gets three dots, 150 in all.
    if (reason->size() > kReasonMaxChars) {
        reason->resize(kReasonMaxChars - 3);
        *reason += "...";
    }
    answer.line = "the table refused it: " + Printable(*reason);
    return answer;
}

}  // namespace cubefall
