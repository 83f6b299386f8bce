// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The table as a page, drawn by the server: every name a player chose is
// escaped, the page runs no script, and its policy lets it load nothing but
// its own style sheet.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/storage.h"

namespace cubefall::table::http {

inline constexpr std::string_view kTablePagePolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// One board of the page: a day's or the all-time one. `games` in the
// table's order, the first at `first_rank`; `next` the link of its page
// after, when there is one.
struct PageBoard {
    std::string id;  // the section's id ("day", "all-time"), for a link or a test to find it by
    std::string heading;
    std::string note;  // a line under the heading, text (escaped here)
    std::vector<StoredGame> games;
    std::int64_t first_rank = 1;
    std::optional<std::string> next;
    std::string empty = "No games yet.";
    // Links beside the heading: (address, text); both escaped here.
    std::vector<std::pair<std::string, std::string>> links;
};

// The page of `boards`, one above the other.
std::string RenderTablePage(const std::vector<PageBoard>& boards);

std::string_view TableStyle();

}  // namespace cubefall::table::http
