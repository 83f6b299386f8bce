// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the table takes from a sender beside the recording: the name shown
// beside a game, and the place in the table a page starts after.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "table/storage.h"

namespace cubefall::table::http {

inline constexpr std::size_t kMaxNameChars = 20;

// A name as the table shows it: the decoded text with its spaces at either
// end dropped, then 1 to 20 printable ASCII characters (space to '~'). A
// name is never changed beyond that trim: a refused name says why instead.
struct NameCheck {
    std::string name;     // when accepted
    std::string refusal;  // one line, when not
};
NameCheck CheckName(std::string_view decoded);

// The place after one entry of the table, as an opaque word for a link: the
// entry's place in the order, and its rank, so that the next page numbers on.
struct PageCursor {
    Cursor after;
    std::int64_t rank = 0;  // of the entry `after` names
};
std::string EncodeCursor(const PageCursor& cursor);
std::optional<PageCursor> DecodeCursor(std::string_view text);

// A day as YYYY-MM-DD, a real date of the calendar (1970-01-01 on), as
// the Unix seconds of its midnight UTC: the seed of that day's game.
std::optional<std::int64_t> ParseDay(std::string_view text);
// The day whose midnight UTC is `day` (Unix seconds), as YYYY-MM-DD.
std::string FormatDay(std::int64_t day);
// The day (the Unix seconds of its midnight UTC) that `unix_ms` falls in.
std::int64_t DayOf(std::int64_t unix_ms);

// An origin a page may be served from, as --allow-origin takes it and a
// browser sends it: http:// or https://, a host, an optional port, nothing
// more (no path, no wildcard); scheme and host in lower case, as a browser
// writes them. Nothing when it is not one.
std::optional<std::string> CheckOrigin(std::string_view text);

// A decimal count with no sign, no spaces, no leading zero, at most `max`.
std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t max);

}  // namespace cubefall::table::http
