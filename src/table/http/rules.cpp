// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/rules.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "screen/platform/printable.h"
#include "table/http/text.h"

namespace cubefall::table::http {

// Reads text that comes from outside (names, counts, days, origins and page cursors) and writes
// days and cursors back out. Each reader takes the whole text or refuses it, with an empty
// optional or, for names, a message. ParseCount is the common ground: ports and cursor fields go
// through it, so they share its strict spelling.
NameCheck CheckName(std::string_view decoded) {
    const auto first = decoded.find_first_not_of(' ');
    if (first == std::string_view::npos) return {{}, "a name is needed (1 to 20 characters)"};
    const auto last = decoded.find_last_not_of(' ');
    // Outer spaces go before the length is measured, so they do not count against it; spaces
    // inside the name stay.
    const std::string_view name = decoded.substr(first, last - first + 1);
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            return {{}, "the name holds a character other than printable ASCII: " + Printable(std::string(1, c))};
        }
    }
    // Each character is one byte by now, as the loop refused the rest, so `size()` counts
    // characters.
    if (name.size() > kMaxNameChars) return {{}, "the name is longer than 20 characters"};
    return {std::string(name), {}};
}

// Takes digits only, with no sign or space, and one spelling for each number: "0" passes, "007"
// does not. Twenty digits are the most a 64-bit value can have; one that still overflows is caught
// through `ec`.
std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t max) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

// Gives the day's first second in UTC: "1970-01-02" is 86400.
std::optional<std::int64_t> ParseDay(std::string_view text) {
    using namespace std::chrono;
    // The fixed length is what lets `number` index the text without checking bounds.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
    if (!y || !m || !d) return std::nullopt;
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)}, day{static_cast<unsigned>(*d)}};
    // No game was seeded before the clock's first second.
    if (!date.ok() || *y < 1970) return std::nullopt;
    return sys_seconds(sys_days(date)).time_since_epoch().count();
}

// Any second of a day gives that day. `floor` rounds down before 1970 too, where plain division
// would land a day late.
std::string FormatDay(std::int64_t day) {
    using namespace std::chrono;
    const year_month_day date{floor<days>(sys_seconds(seconds(day)))};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

std::int64_t DayOf(std::int64_t unix_ms) {
    // Division rounds towards zero, so a moment before 1970 needs one second less: -1500 ms
    // becomes -2 s, not -1. The next line folds the remainder to be positive for the same reason.
    const std::int64_t seconds = unix_ms / 1000 - (unix_ms % 1000 < 0 ? 1 : 0);
    return seconds - ((seconds % kDaySeconds) + kDaySeconds) % kDaySeconds;
}

// An accepted origin comes back unchanged, fit for an exact comparison. Upper case, a path or a
// trailing slash is refused rather than tidied.
std::optional<std::string> CheckOrigin(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else if (text.starts_with("https://")) {
        rest = text.substr(8);
    } else {
        return std::nullopt;
    }
    std::string_view host = rest, port;
    // An IPv6 address has colons of its own, so the port is looked for only after the closing
    // bracket. The characters are checked, not whether they form a real address.
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close == 1) return std::nullopt;
        for (char c : rest.substr(1, close - 1)) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return std::nullopt;
        }
        host = rest.substr(0, close + 1);
        port = rest.substr(close + 1);
    } else {
        const auto colon = rest.find(':');
        host = rest.substr(0, colon);
        // The colon stays with the port, so "host:" differs from "host" and is refused below.
        port = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon);
        if (host.empty() || host.front() == '.' || host.front() == '-') return std::nullopt;
        for (char c : host) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.')) return std::nullopt;
        }
    }
    if (!port.empty()) {
        const auto number = ParseCount(port.substr(1), 65535);
        if (port.size() < 2 || !number || *number == 0) return std::nullopt;
    }
    return std::string(text);
}

// The order of the five numbers is the whole format: DecodeCursor reads them by position, so both
// must change together.
std::string EncodeCursor(const PageCursor& c) {
    return Base64UrlEncode(std::to_string(c.after.score) + "." + std::to_string(c.after.length_ms) + "." +
                           std::to_string(c.after.received_ms) + "." + std::to_string(c.after.id) + "." +
                           std::to_string(c.rank));
}

std::optional<PageCursor> DecodeCursor(std::string_view text) {
    if (text.empty() || text.size() > 200) return std::nullopt;
    const auto bytes = Base64UrlDecode(text);
    if (!bytes) return std::nullopt;
    std::vector<std::uint64_t> values;
    // A view into `bytes`, which must live as long as the loop.
    std::string_view rest = *bytes;
    while (true) {
        const auto dot = rest.find('.');
        // An empty piece, from two dots in a row or one at the end, is refused by ParseCount.
        const auto value = ParseCount(rest.substr(0, dot), INT64_MAX);
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    // The score has a tighter bound because it is cast to unsigned; INT64_MAX above covers the
    // other casts. Ranks start at 1.
    if (values.size() != 5 || values[0] > UINT32_MAX || values[4] == 0) return std::nullopt;
    PageCursor c;
    c.after.score = static_cast<unsigned>(values[0]);
    c.after.length_ms = values[1];
    c.after.received_ms = static_cast<std::int64_t>(values[2]);
    c.after.id = static_cast<std::int64_t>(values[3]);
    c.rank = static_cast<std::int64_t>(values[4]);
    return c;
}

}  // namespace cubefall::table::http
