// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The table as a page, drawn by the server: every name a player chose is
// escaped, the page runs no script, and its policy lets it load nothing but
// its own style sheet.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/storage.h"

namespace cubefall::table::http {

inline constexpr std::string_view kTablePagePolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// `games` in the table's order, the first at `first_rank`; `next` the cursor
// of the page after, when there is one.
std::string RenderTablePage(const std::vector<StoredGame>& games, std::int64_t first_rank,
                            const std::optional<std::string>& next);

std::string_view TableStyle();

}  // namespace cubefall::table::http
